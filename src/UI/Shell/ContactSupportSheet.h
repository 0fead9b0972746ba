#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <spdlog/logger.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// "Contact Support": hands a message to the user's mail program (to the support address,
// subject "Quorvel Support", the support body) and, when "Attach Logs" is on, writes the
// application's log to a private file and attaches it through the desktop's mail composer
// (xdg-email); where that cannot attach, the message is sent as a mail link that names the
// file. Closes itself once the message is handed on; when no mail program takes it, stays open
// and says where to write. Main thread only.
class ContactSupportSheet : public QDialog {
  Q_OBJECT

 public:
  static inline const QString kSupportAddress = QStringLiteral("support@quorvel.com");

  struct Hooks {
    // Default: the desktop's mail handler.
    std::function<bool(const QUrl&)> openUrl;
    // Default: the application's log written to its private export folder.
    std::function<std::optional<QUrl>()> writeLogFile;
    // Opens a message with the file attached; `done` tells whether a mail program took it.
    // Default: the desktop's "xdg-email --attach".
    std::function<void(const QString& subject, const QString& body, const QString& attachment,
                       std::function<void(bool taken)> done)>
        composeWithAttachment;
  };

  static inline const QString kSubject = QStringLiteral("Quorvel Support");

  explicit ContactSupportSheet(QWidget* parent = nullptr, Hooks hooks = {});

  QCheckBox* attachLogs() const { return attachLogs_; }
  QPushButton* sendButton() const { return send_; }
  QPushButton* cancelButton() const { return cancel_; }
  // Shown when no mail program took the message.
  QLabel* failureText() const { return failure_; }
  bool isPreparingEmail() const { return preparing_; }

  // The "mailto:" link for a body and an optional log file.
  static QUrl mailLink(const QString& body, const std::optional<QUrl>& logFile);

 private:
  void sendEmail();
  void handedOn(bool taken, const std::optional<QUrl>& logFile);

  Hooks hooks_;
  std::shared_ptr<spdlog::logger> log_;
  QLabel* failure_ = nullptr;
  QCheckBox* attachLogs_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool preparing_ = false;
};

}  // namespace quorvel
