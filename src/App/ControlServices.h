#pragma once

#include <QObject>

#include <memory>

namespace quorvel {

class ActionCenter;
class ActivityLog;
class ActorRuntime;
class DataController;
class NativeOSCCommandHandler;
class OSCHelper;
class OscControl;
class ShellCommandEffects;
class TranscriptCommandCenter;
class TranscriptCommandHandler;
class TranscriptDataSource;

// The application's control services: the OSC helper with its built-in commands and
// the activity log, and the transcript commands that OSC (and later automations and
// the local API) post. Made before the data controller, attached once it exists.
class ControlServices : public QObject {
  Q_OBJECT

 public:
  explicit ControlServices(ActorRuntime& runtime, QObject* parent = nullptr);
  ~ControlServices() override;

  // The data controller's OSC seam; call once, when the controller's services are made.
  std::unique_ptr<OscControl> makeOscControl();

  // Connects the commands to the running application.
  void attach(DataController& dataController, ActionCenter& actions, TranscriptDataSource* transcripts);

  ActivityLog& activityLog() const { return *activityLog_; }
  TranscriptCommandCenter& transcriptCommands() const { return *transcriptCommands_; }
  TranscriptCommandHandler* transcriptCommandHandler() const { return transcriptCommandHandler_; }

  // Closes the OSC servers and clients before the actor threads stop.
  void shutdown();

 private:
  std::shared_ptr<OSCHelper> osc_;
  ActivityLog* activityLog_;
  NativeOSCCommandHandler* commands_;
  TranscriptCommandCenter* transcriptCommands_;
  TranscriptCommandHandler* transcriptCommandHandler_ = nullptr;
  std::shared_ptr<ShellCommandEffects> effects_;
};

}  // namespace quorvel
