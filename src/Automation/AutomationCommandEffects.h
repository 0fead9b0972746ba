#pragma once

#include "Automation/AutomationNotifications.h"
#include "Control/OscCommandEffects.h"

#include <QPointer>

namespace quorvel {

class AutomationsManager;

// The built-in OSC commands' effects, sent through the same notifications as automation steps
// (so the application connects one object to its windows and transcripts), and their
// automation runs through the automations manager. Main thread only.
class AutomationCommandEffects : public OscCommandEffects {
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
  void flashWindow(const OscFlashRequest& flash) override;
  void increaseFontSize() override;
  void decreaseFontSize() override;
  void clearTranscript(const OscCommandTarget& target) override;
  void markTranscriptAsRead(const OscCommandTarget& target) override;
  void sendTextToChannel(const OscCommandTarget& target, const QString& text, OscCommandOrigin origin) override;
  void performAutomation(const QVAutomation& automation, OscCommandOrigin origin) override;

  static AutomationTarget automationTarget(const OscCommandTarget& target);

 private:
  QPointer<AutomationNotifications> notifications_;
  QPointer<AutomationsManager> manager_;
};

}  // namespace quorvel
