/*
 * Walks an automation's actions as a chain of posted tasks. execute applies the policy on the
 * executor's strand, registers the run and posts step to the run's strand; step, performStep,
 * performAction and afterAction then hand over to one another until the actions run out or a
 * cancellation is seen, and finish posts the removal back. The run map, flash cooldowns and HTTP
 * counter belong to the executor's strand, a run's index and timer to its own, while UI signals
 * and HTTP sends go through the main thread. An action must call its `done`, even when it fails,
 * or the run stands still.
 */
#include "Automation/AutomationExecutor.h"

#include "Automation/Placeholders.h"
#include "CommonHelpers/MainThread.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Control/ActivityLog.h"
#include "Control/MIDIHelper.h"
#include "Control/OSCHelper.h"
#include "Logging/Logging.h"
#include "Logging/Private.h"
#include "Model/AutomationLimits.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cmath>

namespace quorvel {
namespace {

namespace asio = boost::asio;

const auto& logger() {
  static const auto instance = Logging::logger("Automations Executor");
  return instance;
}

std::string executorText(const QString& s) { return s.toStdString(); }
std::string idText(const QUuid& id) { return UuidRawValue::toStdString(id); }

// The QPointer is tested at the moment of the append, so a log destroyed after the task was posted
// is skipped.
void appendOnMain(const QPointer<ActivityLog>& log, ActivityLogEntry::Category category,
                  ActivityLogEntry::Direction direction, const QString& summary) {
  if (log) log->append(category, direction, summary);
}

// Where the run's URL may show: never its user info (a password), and in the log not its query.
QString loggableURL(const QUrl& url) {
  return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// A send that some destination did not take reads as failed, naming each such destination.
QString sendSummary(const QString& message, const std::vector<OSCHelper::SendFailure>& failures) {
  // With message "M" and failures at A and B, the result reads "M failed (A: reason; B: reason)".
  if (failures.empty()) return message;
  QStringList reasons;
  for (const auto& failure : failures) reasons << failure.destinationName + QStringLiteral(": ") + failure.error.description();
  return message + QStringLiteral(" failed (") + reasons.join(QStringLiteral("; ")) + QLatin1Char(')');
}

}  // namespace

// State of one started automation, kept alive by the shared_ptr in each pending task. The executor
// fills it before posting the first step; afterwards index, timer and abandonWait are touched on
// the run's strand only.
struct AutomationExecutor::Run {
  explicit Run(ActorRuntime::Strand sourceStrand)
      : strand(std::move(sourceStrand)), timer(std::make_unique<asio::steady_timer>(strand)) {}

  // Declared before the timer because members are initialised in this order and the timer is built
  // from this strand.
  ActorRuntime::Strand strand;
  // Released when the run ends, so a run kept alive by a late completion holds no timer of
  // the runtime (which may be gone by then).
  std::unique_ptr<asio::steady_timer> timer;
  // Atomic because it is set from the executor's side and read on the run's strand.
  std::atomic<bool> cancelled{false};
  Automation automation;
  QUuid executionID;
  std::optional<AutomationEvent> event;
  RunServices services;
  // Stays on the current action until afterAction advances it, so performStep and performAction
  // look at the same step.
  std::size_t index = 0;
  // While the run waits for an HTTP answer: lets a cancellation stop the wait (the answer,
  // when it comes, is still recorded, but the run does not go on). Run strand only.
  std::function<void()> abandonWait;

  // Any thread: the run stops at its next checkpoint; a delay or an HTTP wait ends at once.
  static void cancel(const std::shared_ptr<Run>& run) {
    // The flag is set before anything is posted, so even a handler that is already queued sees it
    // at its next check.
    run->cancelled = true;
    // A MIDI ramp of the run stops where it is, so a restarted run never ramps alongside it.
    if (run->services.midi) run->services.midi->cancelRamps(run->executionID);
    // The timer and abandonWait are not thread-safe, hence the hop to the run's strand. The timer
    // is null once finish has run, and the exchange empties abandonWait before calling it, so a
    // second cancellation finds nothing to call.
    asio::post(run->strand, [run] {
      if (run->timer) run->timer->cancel();
      if (auto abandon = std::exchange(run->abandonWait, {})) abandon();
    });
  }

  // The format gets the execution's id first and the automation's id second, so a text may hold at
  // most two placeholders, in that order.
  void log(const char* format) const {
    logger()->debug(fmt::runtime(format), idText(executionID), idText(automation.id));
  }
};

// The executor has to be owned by a shared_ptr, since its methods call shared_from_this to keep it
// alive in posted tasks.
std::shared_ptr<AutomationExecutor> AutomationExecutor::create(ActorRuntime& runtime,
                                                               AutomationNotifications* notifications,
                                                               std::shared_ptr<HttpClient> http) {
  return std::make_shared<AutomationExecutor>(runtime, notifications, std::move(http));
}

AutomationExecutor::AutomationExecutor(ActorRuntime& runtime, AutomationNotifications* notifications,
                                       std::shared_ptr<HttpClient> http)
    : Actor(runtime),
      notifications_(notifications),
      http_(std::move(http)),
      runtime_(runtime),
      now_([] { return std::chrono::steady_clock::now(); }) {
  // The `<=` makes one strand more than there are event kinds: with four kinds, i runs from 0 to
  // 4, events use strands 0 to 3 and runs without an event use strand 4.
  for (std::size_t i = 0; i <= std::variant_size_v<AutomationEvent::Value>; ++i)
    sourceStrands_.push_back(runtime.makeStrand());
}

// Pending tasks of a run hold a shared_ptr to the executor, so this runs only after they are gone.
// It sets just the flags and posts nothing.
AutomationExecutor::~AutomationExecutor() {
  for (auto& [id, execution] : runningTasks_) execution.run->cancelled = true;
}

// Swapped on the executor's strand, where flashWindow reads now_, so no lock is needed.
void AutomationExecutor::setClock(Clock now) {
  post([self = shared_from_this(), now = std::move(now)]() mutable { self->now_ = std::move(now); });
}

void AutomationExecutor::execute(const Automation& automation, const std::optional<AutomationEvent>& event,
                                 RunServices services, std::function<void()> accepted) {
  // The index of the event's variant picks the strand, so two runs started by the same kind of
  // event share one and their handlers never overlap.
  auto run = std::make_shared<Run>(sourceStrands_[event ? event->value.index() : sourceStrands_.size() - 1]);
  run->automation = automation;
  run->event = event;
  run->services = std::move(services);
  // Looking up, replacing and registering happen in one task on the executor's strand, so two
  // calls for the same automation cannot both find it idle.
  post([self = shared_from_this(), run, accepted = std::move(accepted)] {
    // Captures `accepted` by reference, which holds because it is only called inside this task. It
    // is called on the skipping path and on the starting path.
    auto finishAccepting = [&accepted] {
      if (accepted) postToMain(accepted);
    };
    const QUuid automationID = run->automation.id;
    if (auto it = self->runningTasks_.find(automationID); it != self->runningTasks_.end()) {
      if (run->automation.executionPolicy == AutomationExecutionPolicy::ignoreIfRunning) {
        logger()->debug(
            "Automation ({}) is running {} and has execution policy set to ignore if running. Will skip execution.",
            executorText(run->automation.name), idText(it->second.id));
        finishAccepting();
        return;
      }
      logger()->debug(
          "Automation ({}) is running {} and has execution policy set to cancel and restart. Will cancel execution & "
          "re-fire.",
          executorText(run->automation.name), idText(it->second.id));
      // The old entry goes at once, though the old run may still be finishing its action. Its own
      // removal arrives later with the old execution id and is ignored by removeExecution.
      Run::cancel(it->second.run);
      self->runningTasks_.erase(it);
    }
    run->executionID = QUuid::createUuid();
    self->runningTasks_[automationID] = Execution{run->executionID, run};
    // Posted after the id is set and the run registered, so the strand reads a complete run.
    asio::post(run->strand, [self, run] { self->step(run); });
    finishAccepting();
  });
}

// The entries stay in the map; each run takes itself out through finish. `done` therefore means
// that the stop was requested, not that the runs have ended.
void AutomationExecutor::cancelAll(std::function<void()> done) {
  post([self = shared_from_this(), done = std::move(done)] {
    for (auto& [id, execution] : self->runningTasks_) Run::cancel(execution.run);
    if (done) postToMain(done);
  });
}

// The ids are copied on the executor's strand and sent to the main thread as a snapshot. A run
// whose steps are over is still listed until its removal has been handled.
void AutomationExecutor::runningAutomations(std::function<void(std::vector<QUuid>)> done) {
  post([self = shared_from_this(), done = std::move(done)] {
    std::vector<QUuid> ids;
    for (const auto& [id, execution] : self->runningTasks_) ids.push_back(id);
    postToMain([done, ids] { done(ids); });
  });
}

void AutomationExecutor::removeExecution(const QUuid& automationID, const QUuid& executionID) {
  auto it = runningTasks_.find(automationID);
  // Matching the execution id protects a restarted run: if run 1 was replaced by run 2, the late
  // removal of run 1 finds the id of run 2 and leaves the entry alone.
  if (it == runningTasks_.end() || it->second.id != executionID) return;
  runningTasks_.erase(it);
  logger()->debug("{} cleaned up task for {}", idText(executionID), idText(automationID));
}

// ---- the step task, on the run's own strand

void AutomationExecutor::step(const std::shared_ptr<Run>& run) {
  const auto& steps = run->automation.actions;
  // Also ends a run without any actions. afterAction tests for cancellation before it advances, so
  // a run cancelled during its last action is logged as cancelled, not as completed.
  if (run->index >= steps.size()) {
    run->log("{} completed all steps for {}");
    finish(run);
    return;
  }
  if (run->cancelled) {
    run->log("{} task cancelled for {}");
    finish(run);
    return;
  }
  const double delay = AutomationLimits::stepDelay(steps[run->index].delay);
  if (delay == 0) {
    performStep(run);
    return;
  }
  // Fractions of a millisecond are cut off: 0.0125 s becomes 12 ms. A delay below 1 ms becomes 0
  // ms but still passes through the timer.
  const auto milliseconds = std::chrono::milliseconds(std::int64_t(std::trunc(delay * 1000.0)));
  run->timer->expires_after(milliseconds);
  // bind_executor brings the handler back to the run's strand; the captured pointers keep executor
  // and run alive during the wait.
  run->timer->async_wait(asio::bind_executor(run->strand, [self = shared_from_this(), run](boost::system::error_code ec) {
    if (ec == asio::error::operation_aborted) {
      run->log("{} task cancelled during delay for {}");
      self->finish(run);
      return;
    }
    // A timer that expired just before the cancellation reports no error, so the flag has to be
    // tested as well.
    if (run->cancelled) {
      run->log("{} task cancelled after delay for {}");
      self->finish(run);
      return;
    }
    self->performStep(run);
  }));
}

void AutomationExecutor::performStep(const std::shared_ptr<Run>& run) {
  run->log("{} executing step for {}");
  auto self = shared_from_this();
  // May be called from the main thread, so it posts back to the run's strand. The completion does
  // the same, because an action may report from another thread while afterAction changes the
  // index.
  auto perform = [self, run] {
    asio::post(run->strand, [self, run] {
      self->performAction(run, [self, run] { asio::post(run->strand, [self, run] { self->afterAction(run); }); });
    });
  };
  const auto log = run->services.activityLog;
  if (!log) {
    perform();
    return;
  }
  const QString summary = run->automation.name + QStringLiteral(" \u2192 ") + run->automation.actions[run->index].action.title();
  // The entry for the step is written before the action is started, so it precedes the entry the
  // action itself adds, such as the one for a MIDI or OSC send.
  postToMain([log, summary, perform] {
    appendOnMain(log, ActivityLogEntry::Category::automation, ActivityLogEntry::Direction::internal, summary);
    perform();
  });
}

void AutomationExecutor::performAction(const std::shared_ptr<Run>& run, std::function<void()> done) {
  // A copy, because placeholders are filled in below while the run's automation keeps its
  // templates.
  AutomationAction action = run->automation.actions[run->index].action;
  const auto& event = run->event;
  auto self = shared_from_this();
  auto& v = action.value;
  // Changes only targets addressed by name; the other kinds carry no text to resolve.
  auto fillDynamic = [&event](AutomationTarget& target) {
    if (auto* dynamic = std::get_if<AutomationTarget::Dynamic>(&target.value))
      dynamic->name = resolvePlaceholders(dynamic->name, event);
  };

  if (const auto* command = std::get_if<MIDICommand>(&v)) {
    auto log = run->services.activityLog;
    auto finish = [log, summary = command->description(), done] {
      appendOnMain(log, ActivityLogEntry::Category::midi, ActivityLogEntry::Direction::send, summary);
      done();
    };
    // The execution id lets Run::cancel stop the ramps of this run alone. Without a helper, finish
    // is still posted, as the run waits for it.
    if (run->services.midi)
      run->services.midi->send(*command, finish, run->executionID);
    else
      postToMain(finish);
    return;
  }
  if (auto* send = std::get_if<OSCSend>(&v)) {
    // Filled before the summary is taken, so the log shows the resolved address and arguments.
    // Without an event the message goes out as written.
    if (event) {
      send->message.addressPattern = resolvePlaceholders(send->message.addressPattern, event);
      for (auto& argument : send->message.arguments) argument = resolvingPlaceholders(argument, event);
    }
    auto log = run->services.activityLog;
    auto finish = [log, summary = send->message.description(), done](std::vector<OSCHelper::SendFailure> failures) {
      appendOnMain(log, ActivityLogEntry::Category::osc, ActivityLogEntry::Direction::send,
                   sendSummary(summary, failures));
      done();
    };
    if (run->services.osc)
      run->services.osc->send(*send, run->services.destinations, finish);
    else
      postToMain([finish] { finish({}); });
    return;
  }
  if (auto* sendText = std::get_if<SendTextToChannelPayload>(&v)) {
    fillDynamic(sendText->target);
    SendTextToChannelRequest request{sendText->target, resolvePlaceholders(sendText->templateText, event)};
    // The request is complete before the hop, so the main thread does not touch the run. If the
    // receiver is gone the signal is dropped, but the run goes on.
    postToMain([notifications = notifications_, request, done] {
      if (notifications) emit notifications->sendTextToChannelAction(request);
      done();
    });
    return;
  }
  if (const auto* request = std::get_if<HTTPRequestPayload>(&v)) {
    // The run goes on once: when the answer is handled, or at once when it is cancelled.
    auto once = std::make_shared<std::atomic<bool>>(false);
    // The answer and a cancellation may come from different threads; exchange lets just the first
    // of them call `done`, so the index cannot advance twice for one action.
    auto goOn = [once, done] {
      if (!once->exchange(true)) done();
    };
    // Set before the request is posted, so no answer can come ahead of it. It also holds the run
    // through `done`, a reference cycle that lasts until the answer or a cancellation empties it.
    run->abandonWait = goOn;
    post([self, run, request = *request, event, log = run->services.activityLog,
          own = run->services.ownWebhookRequests, goOn]() mutable {
      self->performHTTPRequest(request, event, log, own, [run, goOn] {
        // Posted before goOn posts afterAction to the same strand, so the clearing runs first and
        // cannot wipe out the abandonWait of a following HTTP step.
        asio::post(run->strand, [run] { run->abandonWait = {}; });
        goOn();
      });
    });
    return;
  }
  if (auto* clear = std::get_if<ClearTranscriptPayload>(&v)) fillDynamic(clear->target);
  if (auto* mark = std::get_if<MarkTranscriptAsReadPayload>(&v)) fillDynamic(mark->target);
  // What is left are window and transcript actions. They pass through the executor's strand
  // because flashWindow uses the cooldown map there.
  post([self, action = std::move(action), done = std::move(done)]() mutable { self->flashWindow(action, std::move(done)); });
}

void AutomationExecutor::afterAction(const std::shared_ptr<Run>& run) {
  if (run->cancelled) {
    run->log("{} task cancelled after action for {}");
    finish(run);
    return;
  }
  // Already on the run's strand, so step is called directly; the stack does not grow with the
  // number of steps, since performStep starts each action through a post.
  ++run->index;
  step(run);
}

void AutomationExecutor::finish(const std::shared_ptr<Run>& run) {
  // From here on Run::cancel finds no timer and leaves it alone.
  run->timer.reset();
  post([self = shared_from_this(), automationID = run->automation.id, executionID = run->executionID] {
    self->removeExecution(automationID, executionID);
  });
}

// ---- executor operations, on the executor's strand

void AutomationExecutor::flashWindow(const AutomationAction& action, std::function<void()> done) {
  // Cooldowns concern flashes only; other actions go straight on to postUIAction.
  if (const auto* flash = std::get_if<FlashWindowPayload>(&action.value)) {
    const auto now = now_();
    if (auto it = flashCooldowns_.find(flash->id); it != flashCooldowns_.end()) {
      const double elapsed = std::chrono::duration<double>(now - it->second).count();
      // With a cooldown of 5 s, a flash 3 s after the last is skipped, while one after exactly 5 s
      // is shown. A cooldown of 0 never skips. A skipped flash still calls `done`, so the
      // following steps run.
      if (flash->cooldownPeriod > elapsed) {
        logger()->debug("Skipping window flash during cooldown. {}", idText(flash->id));
        postToMain(std::move(done));
        return;
      }
    }
    // Recorded only for flashes that go ahead, so skipped ones do not prolong the cooldown. The
    // key is the flash's id, so runs using the same id share it.
    flashCooldowns_[flash->id] = now;
  }
  postUIAction(action, std::move(done));
}

void AutomationExecutor::postUIAction(const AutomationAction& action, std::function<void()> done) {
  postToMain([notifications = notifications_, action, done = std::move(done)] {
    // If the receiver was destroyed the signal is dropped, yet `done` below still runs. Text,
    // MIDI, OSC and HTTP actions have no branch because performAction handles them earlier.
    if (AutomationNotifications* n = notifications) {
      using A = AutomationAction;
      const auto& v = action.value;
      if (const auto* flash = std::get_if<FlashWindowPayload>(&v)) emit n->flashWindowAction(*flash);
      else if (std::holds_alternative<A::ShowWindow>(v)) emit n->showWindowAction();
      else if (std::holds_alternative<A::HideWindow>(v)) emit n->hideWindowAction();
      else if (const auto* select = std::get_if<A::SelectChannel>(&v)) emit n->selectChannelAction(select->channelID);
      else if (std::holds_alternative<A::SelectPreviousChannel>(v)) emit n->selectPreviousChannelAction();
      else if (std::holds_alternative<A::SelectNextChannel>(v)) emit n->selectNextChannelAction();
      else if (std::holds_alternative<A::ScrollTranscriptUp>(v)) emit n->scrollTranscriptUpAction();
      else if (std::holds_alternative<A::ScrollTranscriptDown>(v)) emit n->scrollTranscriptDownAction();
      else if (std::holds_alternative<A::ScrollTranscriptToCurrent>(v)) emit n->scrollTranscriptCurrentAction();
      else if (const auto* clear = std::get_if<ClearTranscriptPayload>(&v)) emit n->clearTranscriptAction(*clear);
      else if (const auto* mark = std::get_if<MarkTranscriptAsReadPayload>(&v)) emit n->markTranscriptAsReadAction(*mark);
      else if (std::holds_alternative<A::IncreaseTranscriptFontSize>(v)) emit n->increaseFontSizeAction();
      else if (std::holds_alternative<A::DecreaseTranscriptFontSize>(v)) emit n->decreaseFontSizeAction();
    }
    done();
  });
}

void AutomationExecutor::performHTTPRequest(const HTTPRequestPayload& request,
                                            const std::optional<AutomationEvent>& event,
                                            QPointer<ActivityLog> activityLog,
                                            std::shared_ptr<OwnWebhookRequests> ownRequests,
                                            std::function<void()> done) {
  const auto urlText = resolveURLTemplate(request.url, event);
  // A failed template gives an empty URL here and is refused below together with unusable
  // addresses. StrictMode rejects malformed text instead of correcting it.
  const QUrl url(urlText.value_or(QString()), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Only web addresses with a host: anything else (file:, data:, relative text) is refused.
  if (!urlText || urlText->isEmpty() || !url.isValid() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
    const QString reason = urlText ? QStringLiteral("invalid URL") : QStringLiteral("invalid URL: ") + urlText.error();
    logger()->error("HTTP Request: {} {}", executorText(reason), privateValue(urlText.value_or(request.url)));
    postToMain([activityLog, done, reason] {
      appendOnMain(activityLog, ActivityLogEntry::Category::automation, ActivityLogEntry::Direction::send,
                   QStringLiteral("HTTP Request failed: ") + reason);
      done();
    });
    return;
  }
  // Check and increment run on the executor's strand, so they cannot interleave. With 32 requests
  // waiting, the next one fails at once rather than queueing, and its run goes on.
  if (httpInFlight_ >= kMaxHttpInFlight) {
    logger()->error("HTTP Request failed: {} requests are already waiting for an answer", httpInFlight_);
    postToMain([activityLog, done] {
      appendOnMain(activityLog, ActivityLogEntry::Category::automation, ActivityLogEntry::Direction::send,
                   QStringLiteral("HTTP Request failed: too many requests waiting for an answer"));
      done();
    });
    return;
  }
  ++httpInFlight_;
  // From here each path has to call `done` exactly once to give the slot back. A cancelled run's
  // request keeps its slot until the answer comes, as cancelling ends the run's wait and not the
  // transfer.
  done = [self = shared_from_this(), done = std::move(done)] {
    self->post([self] { --self->httpInFlight_; });
    done();
  };
  HttpRequest http;
  http.url = url;
  http.method = rawValue(request.method).toLatin1();
  for (const auto& [name, value] : request.headers)
    http.headers.append({name.toUtf8(), resolveHeaderValue(value, event).toUtf8()});
  if (!request.body.isEmpty()) http.body = resolveRequestBody(request, event).toUtf8();
  const double seconds = AutomationLimits::httpTimeout(request.timeout);
  // The limited timeout in seconds becomes whole milliseconds: 2.5 gives 2500.
  http.timeout = std::chrono::milliseconds(std::int64_t(seconds * 1000.0));
  http.maxResponseSize = 1024 * 1024;  // the answer is not used

  const QString method = rawValue(request.method);
  // Three forms of the address: this one, with its query, for the activity log; loggedURL without
  // query for the log file; fullURL only to find the address inside error texts.
  const QString shownURL = url.toDisplayString(QUrl::RemoveUserInfo);
  const std::string loggedURL = executorText(loggableURL(url));
  const QString fullURL = url.toString();
  postToMain([client = http_, http, activityLog, ownRequests, done, method, shownURL, loggedURL, fullURL]() mutable {
    if (!client) {
      done();
      return;
    }
    // Registered before sending, so the entry exists when a request to one of our own webhooks
    // arrives. The returned value identifies it to finished().
    const quint64 own = ownRequests ? ownRequests->started(http.url) : 0;
    client->send(http, [activityLog, ownRequests, own, done, method, shownURL, loggedURL,
                        fullURL](tl::expected<HttpResponse, HttpError> result) {
      if (ownRequests) ownRequests->finished(own);
      // No status is singled out as a failure here: a result with status 404 is logged with that
      // number like one with 200.
      if (result) {
        logger()->info("HTTP Request: {} {} \u2192 {}", executorText(method), loggedURL, result->status);
        appendOnMain(activityLog, ActivityLogEntry::Category::automation, ActivityLogEntry::Direction::send,
                     QStringLiteral("HTTP ") + method + QLatin1Char(' ') + shownURL + QStringLiteral(" \u2192 ") +
                         QString::number(result->status));
      } else {
        // Transfer errors may quote the full address; show it only as the log entry does.
        QString description = result.error().description();
        // This replacement has to come first: the next one searches for the shown form, which this
        // one puts in place.
        description.replace(fullURL, shownURL);
        logger()->error("HTTP Request failed: {}", executorText(QString(description).replace(shownURL, QString::fromStdString(loggedURL))));
        appendOnMain(activityLog, ActivityLogEntry::Category::automation, ActivityLogEntry::Direction::send,
                     QStringLiteral("HTTP Request failed: ") + description);
      }
      done();
    });
  });
}

}  // namespace quorvel
