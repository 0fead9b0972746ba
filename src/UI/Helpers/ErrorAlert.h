#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include <QMessageBox>

namespace quorvel {

// What the error alert shows: the error's description as its title and its recovery
// suggestion (empty when it has none) as its message. Both are shown as plain text.
struct AlertError {
  QString description;
  QString recoverySuggestion;

  bool operator==(const AlertError&) const = default;

  // Any error value with `description()` and, optionally, `recoverySuggestion()`.
  template <typename E>
  static AlertError from(const E& error) {
    AlertError alert{toText(error.description()), {}};
    if constexpr (requires { error.recoverySuggestion(); }) {
      alert.recoverySuggestion = toText(error.recoverySuggestion());
    }
    return alert;
  }

 private:
  static QString toText(const QString& text) { return text; }
  static QString toText(const std::string& text) { return QString::fromStdString(text); }
  static QString toText(const std::optional<QString>& text) { return text.value_or(QString()); }
};

// The standard error alert of a window: presented, window-modal, exactly while an error is
// set; its single button clears the error. Main thread only.
class ErrorAlert : public QObject {
  Q_OBJECT

 public:
  explicit ErrorAlert(QWidget* window, QString buttonTitle = QStringLiteral("OK"), QObject* parent = nullptr);
  ~ErrorAlert() override;

  const std::optional<AlertError>& error() const { return error_; }
  // Shows the alert for an error, updates it for another one, and takes it away for none.
  void setError(std::optional<AlertError> error);

  // The alert while it is presented; null otherwise.
  QMessageBox* messageBox() const { return box_; }

 signals:
  // The error changed, by setError or by the alert's button.
  void errorChanged();

 private:
  void present();
  void dismiss();

  QPointer<QWidget> window_;
  QString buttonTitle_;
  std::optional<AlertError> error_;
  QPointer<QMessageBox> box_;
};

}  // namespace quorvel
