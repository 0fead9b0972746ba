#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QSettings;

namespace quorvel {

class ActionCenter;
class ActivityLog;
class ActorRuntime;
class AutomationExecutor;
class AutomationNotifications;
class AutomationsManager;
class AutomationsManaging;
class DataController;
class MIDIHelper;
class NativeOSCCommandHandler;
class OSCHelper;
class OSCControl;
class OSCControlService;
class PatternLibrary;
class TranscriptCommandCenter;
class TranscriptCommandHandler;
class TranscriptDataSource;

// The application's control services: OSC and MIDI, the built-in OSC commands, the
// automation engine, the activity log, and the transcript commands they post. The data
// controller gets the OSC and automation seams when its services are made; everything is
// attached to the running application once the controller exists.
class ControlServices : public QObject {
  Q_OBJECT

 public:
  // `settings`: the user-defaults store (MIDI at start-up, the OSC address history).
  ControlServices(ActorRuntime& runtime, std::shared_ptr<QSettings> settings, QObject* parent = nullptr);
  ~ControlServices() override;

  // The data controller's seams; each made once, when the controller's services are made.
  std::unique_ptr<AutomationsManaging> makeAutomations();
  std::unique_ptr<OSCControl> makeOscControl();

  // Connects the engine and the commands to the running application.
  void attach(DataController& dataController, ActionCenter& actions, TranscriptDataSource* transcripts);

  ActivityLog& activityLog() const { return *activityLog_; }
  AutomationsManager* automations() const;
  AutomationNotifications* notifications() const { return notifications_; }
  const std::shared_ptr<OSCHelper>& osc() const { return osc_; }
  const std::shared_ptr<MIDIHelper>& midi() const { return midi_; }
  PatternLibrary* patternLibrary() const { return patternLibrary_; }
  TranscriptCommandCenter& transcriptCommands() const { return *transcriptCommands_; }
  TranscriptCommandHandler* transcriptCommandHandler() const { return transcriptCommandHandler_; }

  // Cancels running automations and closes OSC and MIDI before the actor threads stop.
  void shutdown();

 private:
  std::shared_ptr<OSCHelper> osc_;
  std::shared_ptr<MIDIHelper> midi_;
  ActivityLog* activityLog_;
  NativeOSCCommandHandler* commands_;
  AutomationNotifications* notifications_;
  std::shared_ptr<AutomationExecutor> executor_;
  PatternLibrary* patternLibrary_;
  TranscriptCommandCenter* transcriptCommands_;
  TranscriptCommandHandler* transcriptCommandHandler_ = nullptr;
  // Owned by the data controller.
  QPointer<AutomationsManager> automations_;
};

}  // namespace quorvel
