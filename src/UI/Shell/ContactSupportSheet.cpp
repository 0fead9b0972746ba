/*
 * Builds a fixed-size dialog that passes a support message to the desktop's mail program. A click
 * on Send Email runs sendEmail(), which writes the log if asked and then goes through
 * composeWithAttachment, or straight to a mail link when there is no log file. Both paths end in
 * handedOn(), which closes the dialog or makes it ready for another try. Opening links, writing
 * the log and composing run through hooks_, so a caller can replace them. preparing_ holds off a
 * second send until a failed attempt clears it.
 */
#include "UI/Shell/ContactSupportSheet.h"

#include "Diagnostics/LogExport.h"
#include "Logging/Logging.h"
#include "Diagnostics/SupportInformation.h"
#include "UI/Helpers/AppBundle.h"
#include "UI/Helpers/LinkLabel.h"
#include "UI/Helpers/PrimaryButton.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace quorvel {

// Fills in a default for each hook the caller left empty, then builds the widgets. The defaults
// can capture this because they are kept in hooks_, a member of the sheet.
ContactSupportSheet::ContactSupportSheet(QWidget* parent, Hooks hooks)
    : QDialog(parent), hooks_(std::move(hooks)), log_(Logging::logger("Diagnostics")) {
  if (!hooks_.openUrl) hooks_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  if (!hooks_.writeLogFile) {
    hooks_.writeLogFile = [this]() -> std::optional<QUrl> {
      auto written = Diagnostics::writeLogFile();
      // A failure is logged and comes back as no file, so sendEmail() still opens a message, just
      // without the log.
      if (!written) {
        log_->error("Error generating logs for support email. {}", written.error().description().toStdString());
        return std::nullopt;
      }
      return *written;
    };
  }
  if (!hooks_.composeWithAttachment) {
    hooks_.composeWithAttachment = [this](const QString& subject, const QString& body, const QString& attachment,
                                          std::function<void(bool)> done) {
      const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
      // Answers at once when the program is not installed, which sends sendEmail() on to the mail
      // link.
      if (program.isEmpty()) return done(false);
      auto* process = new QProcess(this);
      process->setProgram(program);
      // The arguments go to the program as a list, without a shell, so quotes and line breaks in
      // the body need no escaping.
      process->setArguments({QStringLiteral("--utf8"), QStringLiteral("--subject"), subject, QStringLiteral("--body"), body,
                             QStringLiteral("--attach"), attachment, kSupportAddress});
      // More than one of the handlers below can fire, and each holds its own copy of finish; the
      // shared flag lets only the first one call done.
      auto finished = std::make_shared<bool>(false);
      auto finish = [process, finished, done](bool taken) {
        if (*finished) return;
        *finished = true;
        done(taken);
        process->deleteLater();
      };
      // Only a normal exit with code 0 counts as taken; a crash or a code such as 1 leads to the
      // mail link.
      connect(process, &QProcess::finished, this, [finish](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && code == 0);
      });
      // QProcess emits finished after a crash but not after a failed start, so only the failed
      // start has to be reported from here.
      connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finish(false);
      });
      // A composer that stays in the foreground has the message: stop waiting for it.
      QTimer::singleShot(std::chrono::seconds(5), process, [finish, process] {
        if (process->state() != QProcess::NotRunning) finish(true);
      });
      // Started after the connections are made, so that an early failure still reaches finish().
      process->start();
    };
  }
  setObjectName(QStringLiteral("contactSupportSheet"));
  setWindowTitle(QStringLiteral("Contact Support"));
  setFixedSize(300, 300);

  auto* layout = new QVBoxLayout(this);
  auto* icon = new QLabel(this);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(AppBundle::appIconImage().pixmap(115, 115));
  layout->addWidget(icon);
  auto* title = new QLabel(QStringLiteral("Contact Support"), this);
  title->setTextFormat(Qt::PlainText);
  title->setAlignment(Qt::AlignCenter);
  QFont font = title->font();
  // Scales the platform's own size: a 10-point font becomes 16 points.
  font.setPointSizeF(font.pointSizeF() * 1.6);
  title->setFont(font);
  layout->addWidget(title);
  auto* text = new LinkLabel(
      QStringLiteral("Email us at <a href=\"mailto:%1\">%1</a> with all relevant details for prompt assistance.")
          .arg(kSupportAddress),
      this);
  text->setObjectName(QStringLiteral("supportText"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  // Stays hidden until handedOn() fills it. Plain text keeps a file path from being read as
  // markup, and selectable text lets the user copy the address.
  failure_ = new QLabel(this);
  failure_->setObjectName(QStringLiteral("mailFailure"));
  failure_->setTextFormat(Qt::PlainText);
  failure_->setWordWrap(true);
  failure_->setAlignment(Qt::AlignCenter);
  failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  failure_->setVisible(false);
  layout->addWidget(failure_);
  attachLogs_ = new QCheckBox(QStringLiteral("Attach Logs"), this);
  attachLogs_->setChecked(true);
  layout->addWidget(attachLogs_, 0, Qt::AlignCenter);

  auto* buttons = new QHBoxLayout;
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  send_ = new QPushButton(QStringLiteral("Send Email"), this);
  buttons->addWidget(cancel_);
  buttons->addWidget(send_);
  makePrimaryButton(send_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(send_, &QPushButton::clicked, this, &ContactSupportSheet::sendEmail);
}

QUrl ContactSupportSheet::mailLink(const QString& body, const std::optional<QUrl>& logFile) {
  QString text = body;
  if (logFile) text += QStringLiteral("\n\nLog file: ") + logFile->toLocalFile();
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(kSupportAddress);
  QUrlQuery query;
  // Encoded before it enters the query, because QUrlQuery reads percent sequences: a literal %41
  // in the text would otherwise turn into A, but here it goes in as %2541.
  query.addQueryItem(QStringLiteral("subject"), QString::fromUtf8(QUrl::toPercentEncoding(kSubject)));
  query.addQueryItem(QStringLiteral("body"), QString::fromUtf8(QUrl::toPercentEncoding(text)));
  url.setQuery(query);
  return url;
}

void ContactSupportSheet::sendEmail() {
  if (preparing_) return;
  preparing_ = true;
  send_->setEnabled(false);
  cancel_->setEnabled(false);
  send_->setText(QStringLiteral("Preparing Email"));
  // Goes back to the event loop first, so the button has a chance to show its new text before
  // writing the log holds up the thread. The check box is therefore read here, not at the click.
  QTimer::singleShot(0, this, [this] {
    std::optional<QUrl> logFile;
    if (attachLogs_->isChecked()) logFile = hooks_.writeLogFile();
    // Covers both an unticked box and a log that could not be written.
    if (!logFile) return handedOn(hooks_.openUrl(mailLink(Diagnostics::supportEmailBody(), std::nullopt)), logFile);
    // The composer can answer after the sheet is gone; the guarded pointer then makes the late
    // answer do nothing.
    QPointer<ContactSupportSheet> self(this);
    hooks_.composeWithAttachment(kSubject, Diagnostics::supportEmailBody(), logFile->toLocalFile(),
                                 [self, logFile](bool taken) {
                                   if (!self) return;
                                   // No composer could attach it: a mail link that names the file.
                                   if (!taken) taken = self->hooks_.openUrl(mailLink(Diagnostics::supportEmailBody(), logFile));
                                   self->handedOn(taken, logFile);
                                 });
  });
}

void ContactSupportSheet::handedOn(bool taken, const std::optional<QUrl>& logFile) {
  if (taken) {
    accept();
    return;
  }
  // Nothing took the message: stay open and say where to write instead of closing as if it went.
  log_->error("No mail program took the support email");
  QString text = QStringLiteral("No mail program could open the message. Write to %1.").arg(kSupportAddress);
  if (logFile) text += QStringLiteral(" The log is saved at %1.").arg(logFile->toLocalFile());
  failure_->setText(text);
  failure_->setVisible(true);
  // Counts from the base height of 300 every time, so repeated failures do not add up: a message
  // 48 pixels high gives 348.
  setFixedSize(300, 300 + failure_->heightForWidth(260));
  preparing_ = false;
  send_->setText(QStringLiteral("Send Email"));
  send_->setEnabled(true);
  cancel_->setEnabled(true);
}

}  // namespace quorvel

#include "moc_ContactSupportSheet.cpp"
