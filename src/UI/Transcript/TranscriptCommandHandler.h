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
// For clear and mark, the target "selected" is what `selectionForCommands` answers (the
// application: the frontmost transcript window's selection, else the data controller's
// selected item; none: nothing happens). Sent text goes to the data controller's selected
// item. Main thread only.
class TranscriptCommandHandler : public QObject {
  Q_OBJECT

 public:
  using SelectionProvider = std::function<std::optional<QUuid>()>;

  TranscriptCommandHandler(TranscriptDataSource* dataSource, TranscriptCommandCenter* commands,
                           SelectionProvider selectionForCommands, QObject* parent = nullptr);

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
  SelectionProvider selectionForCommands_;
};

}  // namespace quorvel
