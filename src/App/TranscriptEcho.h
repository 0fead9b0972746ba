#pragma once

#include <QFile>
#include <QObject>
#include <QString>

namespace quorvel {

class Transcript;

// Appends every finished transcript entry, as "<channel UUID>\t<date, ISO 8601 UTC>\t<text>", to a file the user
// names in QUORVEL_TRANSCRIPT_ECHO (created readable by the user only). Off unless set:
// transcript text is otherwise never written outside the document.
class TranscriptEcho : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kEnvironmentVariable = "QUORVEL_TRANSCRIPT_ECHO";

  // None when the variable is unset or the file cannot be opened.
  static TranscriptEcho* startIfRequested(Transcript& transcript, QObject* parent);

 private:
  TranscriptEcho(Transcript& transcript, const QString& path, QObject* parent);
  QFile file_;
};

}  // namespace quorvel
