#pragma once

#include "UI/Transcript/TranscriptCommands.h"
#include "UI/Transcript/TranscriptDataSource.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace quorvel {

// Performs the transcript commands (clear, mark as read, send text) once per command,
// however many transcript windows are open, and also with none. The application makes one.
// The target "selected" means the selection of the frontmost window, asked through
// `frontmostSelection` (none: nothing happens). Main thread only.
class TranscriptCommandHandler : public QObject {
  Q_OBJECT

 public:
  using SelectionProvider = std::function<std::optional<QUuid>()>;

  TranscriptCommandHandler(TranscriptDataSource* dataSource, TranscriptCommandCenter* commands,
                           SelectionProvider frontmostSelection, QObject* parent = nullptr);

  void performClearTranscript(const QVariant& object);
  void performMarkAsRead(const QVariant& object);
  void performSendText(const QVariant& object);

 signals:
  // After a performed clear; every transcript view rebuilds its rows.
  void transcriptCleared();

 private:
  // The item a clear or mark command acts on; none: the command does nothing.
  std::optional<QUuid> itemFor(const ChannelTarget& target) const;

  QPointer<TranscriptDataSource> dataSource_;
  SelectionProvider frontmostSelection_;
};

}  // namespace quorvel
