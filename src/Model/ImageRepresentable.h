#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

namespace quorvel {

// The icon of a channel or group.
struct ImageRepresentable {
  struct System {  // a platform symbol name
    QString name;
    friend bool operator==(const System&, const System&) = default;
  };
  struct Application {  // an image resource shipped with the application
    QString name;
    friend bool operator==(const Application&, const Application&) = default;
  };
  struct Bytes {  // encoded image data
    QByteArray data;
    friend bool operator==(const Bytes&, const Bytes&) = default;
  };
  struct Emoji {
    QString text;
    friend bool operator==(const Emoji&, const Emoji&) = default;
  };

  std::variant<System, Application, Bytes, Emoji> value;

  static ImageRepresentable system(QString name) { return {System{std::move(name)}}; }
  static ImageRepresentable application(QString name) { return {Application{std::move(name)}}; }
  static ImageRepresentable bytes(QByteArray data) { return {Bytes{std::move(data)}}; }
  static ImageRepresentable emoji(QString text) { return {Emoji{std::move(text)}}; }

  friend bool operator==(const ImageRepresentable&, const ImageRepresentable&) = default;
};

}  // namespace quorvel
