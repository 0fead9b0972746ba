#pragma once

#include "Automation/AutomationNotifications.h"
#include "Control/OSCCommandEffects.h"

#include <QPointer>

namespace quorvel {

class AutomationsManager;

// The built-in OSC commands' effects, sent through the same notifications as automation steps
// (so the application connects one object to its windows and transcripts), and their
// automation runs through the automations manager. Main thread only.
class AutomationCommandEffects : public OSCCommandEffects {
 public:
  AutomationCommandEffects(AutomationNotifications* notifications, AutomationsManager* manager);

  void selectNextChannel() override;
  void selectPreviousChannel() override;
  void selectChannel(const QUuid& itemID) override;
  void scrollTranscriptUp() override;
  void scrollTranscriptDown() override;
  void scrollTranscriptToCurrent() override;
  void showWindow() override;
  void hideWindow() override;
  void flashWindow(const OSCFlashRequest& flash) override;
  void increaseFontSize() override;
  void decreaseFontSize() override;
  void clearTranscript(const OSCCommandTarget& target) override;
  void markTranscriptAsRead(const OSCCommandTarget& target) override;
  void sendTextToChannel(const OSCCommandTarget& target, const QString& text, OSCCommandOrigin origin) override;
  void performAutomation(const QVAutomation& automation, OSCCommandOrigin origin) override;

  static AutomationTarget automationTarget(const OSCCommandTarget& target);

 private:
  QPointer<AutomationNotifications> notifications_;
  QPointer<AutomationsManager> manager_;
};

}  // namespace quorvel
