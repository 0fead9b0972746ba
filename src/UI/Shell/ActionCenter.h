#pragma once

#include "UI/Shell/FlashWindowAction.h"

#include <QObject>
#include <QVariant>

namespace quorvel {

// The application's window notifications. Automations, the OSC command set and the local
// API post them; every open main window observes them. Main thread only: posters on other
// threads hop to the main thread first (postToMain).
class ActionCenter : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // "selectChannelAction" carries its object as it came; windows act only on a QUuid.
  void postSelectChannel(const QVariant& object) { emit selectChannelAction(object); }
  void postSelectPreviousChannel() { emit selectPreviousChannelAction(); }
  void postSelectNextChannel() { emit selectNextChannelAction(); }
  void postShowWindow() { emit showWindowAction(); }
  void postHideWindow() { emit hideWindowAction(); }
  void postFlashWindow(const quorvel::FlashWindowAction& action) { emit flashWindowAction(action); }

 signals:
  void selectChannelAction(const QVariant& object);
  void selectPreviousChannelAction();
  void selectNextChannelAction();
  void showWindowAction();
  void hideWindowAction();
  void flashWindowAction(const quorvel::FlashWindowAction& action);
};

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::FlashWindowAction)
