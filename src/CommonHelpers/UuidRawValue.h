#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>
#include <string_view>

namespace quorvel {

// The identifier's text form wherever one is stored or sent: canonical
// 8-4-4-4-12 hexadecimal with hyphens, upper case out, either case in.
// QUuid::fromString alone also accepts braces and other forms, so parsing is strict here.
struct UuidRawValue {
  static QString toText(const QUuid& uuid);
  static std::string toStdString(const QUuid& uuid);
  static std::optional<QUuid> fromText(QStringView text);
  static std::optional<QUuid> fromText(std::string_view text);
};

}  // namespace quorvel
