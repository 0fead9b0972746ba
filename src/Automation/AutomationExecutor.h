#pragma once

#include "Automation/Automation.h"
#include "Automation/AutomationEvent.h"
#include "Automation/AutomationNotifications.h"
#include "CommonHelpers/Actor.h"
#include "Control/ActivityLog.h"
#include "Automation/OwnWebhookRequests.h"
#include "Control/HttpClient.h"
#include "Data/OSCDestination.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class MIDIHelper;
class OSCHelper;

// Runs automations: applies the execution policy, then walks each run's steps (delay, then
// action) on the strand of its trigger source, so that runs started by one source (OSC, MIDI,
// webhooks, transcripts, or none) reach their effects in the order their events arrived, checking for cancellation before a step, during and after its
// delay and after its action. At most one run per automation is registered; a replaced run
// stops at its next checkpoint. Window and transcript effects are emitted on the main thread
// through `notifications`; HTTP actions go through `http` on the main thread.
class AutomationExecutor : public Actor, public std::enable_shared_from_this<AutomationExecutor> {
 public:
  // HTTP actions waiting for an answer at one time; more fail at once, so triggers that keep
  // restarting runs against a silent server cannot pile up requests.
  static constexpr int kMaxHttpInFlight = 32;

  // What one run uses besides its automation and event.
  struct RunServices {
    std::shared_ptr<MIDIHelper> midi;
    std::shared_ptr<OSCHelper> osc;
    QList<OSCDestination> destinations;
    QPointer<ActivityLog> activityLog;
    // HTTP actions that call one of our webhooks are registered here while they wait.
    std::shared_ptr<OwnWebhookRequests> ownWebhookRequests;
  };

  static std::shared_ptr<AutomationExecutor> create(ActorRuntime& runtime, AutomationNotifications* notifications,
                                                    std::shared_ptr<HttpClient> http);
  AutomationExecutor(ActorRuntime& runtime, AutomationNotifications* notifications, std::shared_ptr<HttpClient> http);
  ~AutomationExecutor() override;

  // Starts the run (or skips it under the policy); `accepted` runs on the main thread once
  // that is decided, never after the steps.
  void execute(const Automation& automation, const std::optional<AutomationEvent>& event, RunServices services,
               std::function<void()> accepted = {});
  // Asks every registered run to stop at its next checkpoint (shut-down).
  void cancelAll(std::function<void()> done = {});
  // The automations with a registered run (tests and diagnostics); answered on the main thread.
  void runningAutomations(std::function<void(std::vector<QUuid>)> done);

  // The monotonic clock of the flash cooldown (a wall clock set back would hold every flash
  // back); tests move it.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void setClock(Clock now);

 private:
  struct Run;
  struct Execution {
    QUuid id;
    std::shared_ptr<Run> run;
  };

  void removeExecution(const QUuid& automationID, const QUuid& executionID);
  void flashWindow(const AutomationAction& action, std::function<void()> done);
  void postUIAction(const AutomationAction& action, std::function<void()> done);
  void performHTTPRequest(const HTTPRequestPayload& request, const std::optional<AutomationEvent>& event,
                          QPointer<ActivityLog> activityLog, std::shared_ptr<OwnWebhookRequests> ownRequests,
                          std::function<void()> done);

  void step(const std::shared_ptr<Run>& run);
  void performStep(const std::shared_ptr<Run>& run);
  void performAction(const std::shared_ptr<Run>& run, std::function<void()> done);
  void afterAction(const std::shared_ptr<Run>& run);
  void finish(const std::shared_ptr<Run>& run);

  QPointer<AutomationNotifications> notifications_;
  std::shared_ptr<HttpClient> http_;
  ActorRuntime& runtime_;
  std::map<QUuid, Execution> runningTasks_;
  std::map<QUuid, std::chrono::steady_clock::time_point> flashCooldowns_;
  Clock now_;
  // One per kind of event, and the last for runs without one; made once, so any thread reads them.
  std::vector<ActorRuntime::Strand> sourceStrands_;
  int httpInFlight_ = 0;
};

}  // namespace quorvel
