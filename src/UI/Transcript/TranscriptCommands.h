#pragma once

#include "Data/ChannelTarget.h"
#include "Model/SessionConfiguration.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

namespace quorvel {

// The objects that travel with the transcript commands.
struct ClearTranscriptCommand {
  ChannelTarget target;
};
struct MarkTranscriptAsReadCommand {
  ChannelTarget target;
};
struct SendTextToChannelCommand {
  ChannelTarget target;
  QString text;
};

// The named transcript commands that automations, OSC and the local API post. One per
// application; emitted on the main thread. Window commands act in the frontmost window's
// transcript view; transcript commands act once (TranscriptCommandHandler).
class TranscriptCommandCenter : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  void scrollTranscriptUpAction();
  void scrollTranscriptDownAction();
  void scrollTranscriptCurrentAction();
  void increaseFontSizeAction();
  void decreaseFontSizeAction();
  // The object is a ClearTranscriptCommand / MarkTranscriptAsReadCommand /
  // SendTextToChannelCommand; anything else is ignored.
  void clearTranscriptAction(const QVariant& object);
  void markTranscriptAsReadAction(const QVariant& object);
  void sendTextToChannelAction(const QVariant& object);
};

// A channel named (localized, case-insensitively; the first item of that name only) or
// numbered (1-based item position, optional sign, ASCII digits) by a command's text.
std::optional<QUuid> resolveDynamicChannel(const SessionConfiguration& configuration, const QString& text);

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::ClearTranscriptCommand)
Q_DECLARE_METATYPE(quorvel::MarkTranscriptAsReadCommand)
Q_DECLARE_METATYPE(quorvel::SendTextToChannelCommand)
