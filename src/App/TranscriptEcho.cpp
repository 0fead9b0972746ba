/*
 * Opens the requested file and appends a line whenever the transcript reports an entry that is no
 * longer in progress. The constructor signals failure only by leaving the file closed;
 * startIfRequested checks that and deletes the object.
 */
#include "App/TranscriptEcho.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Logging/Logging.h"
#include "Transcript/Transcript.h"

namespace quorvel {

TranscriptEcho* TranscriptEcho::startIfRequested(Transcript& transcript, QObject* parent) {
  const QString path = qEnvironmentVariable(kEnvironmentVariable);
  if (path.isEmpty()) return nullptr;
  auto* echo = new TranscriptEcho(transcript, path, parent);
  if (!echo->file_.isOpen()) {
    Logging::logger("App")->warn("Cannot write the transcript echo file");
    delete echo;
    return nullptr;
  }
  return echo;
}

TranscriptEcho::TranscriptEcho(Transcript& transcript, const QString& path, QObject* parent)
    : QObject(parent), file_(path) {
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
  file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  connect(&transcript, &Transcript::entryUpdated, this, [this](const TranscriptEntryPtr& entry) {
    // Updates also arrive while an entry is still growing; skipping them keeps partial text out.
    if (entry->inProgress()) return;
    QString text = entry->text();
    // Keeps an entry on one line: "a\nb" is written as "a b".
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    file_.write((UuidRawValue::toText(entry->channelID()) + QLatin1Char('\t') +
                 entry->date().toUTC().toString(Qt::ISODateWithMs) + QLatin1Char('\t') + text + QLatin1Char('\n'))
                    .toUtf8());
    // Moves the line out of Qt's buffer at once, so a reader following the file sees it.
    file_.flush();
  });
}

}  // namespace quorvel

#include "moc_TranscriptEcho.cpp"
