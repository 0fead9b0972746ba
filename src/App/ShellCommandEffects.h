#pragma once

#include "Control/OscCommandEffects.h"

#include <QPointer>

#include <functional>

namespace quorvel {

class ActionCenter;
class TranscriptCommandCenter;

// Turns what the built-in OSC commands ask for into the application's window and
// transcript notifications. Main thread only.
class ShellCommandEffects : public OscCommandEffects {
 public:
  using AutomationRunner = std::function<void(const QVAutomation&)>;

  ShellCommandEffects(ActionCenter* actions, TranscriptCommandCenter* transcripts);

  // Where "perform automation" goes; without one the command does nothing.
  void setAutomationRunner(AutomationRunner runner) { runAutomation_ = std::move(runner); }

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
  void sendTextToChannel(const OscCommandTarget& target, const QString& text) override;
  void performAutomation(const QVAutomation& automation) override;

 private:
  QPointer<ActionCenter> actions_;
  QPointer<TranscriptCommandCenter> transcripts_;
  AutomationRunner runAutomation_;
};

}  // namespace quorvel
