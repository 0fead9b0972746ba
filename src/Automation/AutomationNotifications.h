#pragma once

#include "Automation/AutomationAction.h"
#include "Data/ChannelTarget.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>

namespace quorvel {

// The finished text of a send-text action and where it goes (a dynamic name already filled).
struct SendTextToChannelRequest {
  AutomationTarget target;
  QString text;
  friend bool operator==(const SendTextToChannelRequest&, const SendTextToChannelRequest&) = default;
};

// The window and transcript effects of automation steps, as named notifications. The
// application connects them to its window and transcript command centres. Emitted on the
// main thread only.
class AutomationNotifications : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  void flashWindowAction(const quorvel::FlashWindowPayload& flash);
  void showWindowAction();
  void hideWindowAction();
  void selectChannelAction(const QUuid& channelID);
  void selectPreviousChannelAction();
  void selectNextChannelAction();
  void scrollTranscriptUpAction();
  void scrollTranscriptDownAction();
  void scrollTranscriptCurrentAction();
  void clearTranscriptAction(const quorvel::ClearTranscriptPayload& payload);
  void markTranscriptAsReadAction(const quorvel::MarkTranscriptAsReadPayload& payload);
  void increaseFontSizeAction();
  void decreaseFontSizeAction();
  void sendTextToChannelAction(const quorvel::SendTextToChannelRequest& request);
};

// The data controller's form of a target (a dynamic name stays a name to look up).
ChannelTarget channelTarget(const AutomationTarget& target);

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::FlashWindowPayload)
Q_DECLARE_METATYPE(quorvel::ClearTranscriptPayload)
Q_DECLARE_METATYPE(quorvel::MarkTranscriptAsReadPayload)
Q_DECLARE_METATYPE(quorvel::SendTextToChannelRequest)
