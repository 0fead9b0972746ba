#pragma once

#include "Automation/Automation.h"
#include "Automation/AutomationEvent.h"
#include "Automation/AutomationExecutor.h"
#include "Automation/OSCAddressPattern.h"
#include "Automation/OwnWebhookRequests.h"
#include "Control/ActivityLog.h"
#include "Control/MIDIValues.h"
#include "Control/MIDITransport.h"
#include "Control/OSCHelper.h"
#include "Data/AutomationsManaging.h"
#include "Data/OSCDestination.h"
#include "Transcript/TranscriptEntry.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class MIDIHelper;
class SessionConfiguration;
class Transcript;

// Where automations meet the application: holds the active configuration's automations,
// matches incoming MIDI commands, OSC messages, webhook requests and transcript updates
// against them and hands every match to the executor. Runs the MIDI and OSC learn modes.
// Main thread only.
class AutomationsManager : public QObject, public AutomationsManaging {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kKeywordDebounce{50};
  // An automation fired by what automations made (text they posted, a webhook request one of
  // their HTTP actions is making, a built-in command they sent to our own OSC port) fires again
  // from such a cause only after this pause, so an automation whose own text holds its keyword,
  // or that calls its own webhook or runs itself by OSC, cannot loop at full speed. Text a person
  // posts (typed, or sent from an OSC controller) is never held back.
  static constexpr std::chrono::milliseconds kChainPause{1000};
  // How often the MIDI input endpoints are looked at while MIDI triggers exist: a device plugged
  // in again (under a new sequencer number) is connected again without a change of automations.
  static constexpr std::chrono::milliseconds kMidiEndpointPoll{2000};

  struct Dependencies {
    std::shared_ptr<MIDIHelper> midi;
    std::shared_ptr<OSCHelper> osc;
    std::shared_ptr<AutomationExecutor> executor;
  };
  // The active configuration, or null when there is none.
  using ConfigurationSource = std::function<const SessionConfiguration*()>;
  using DestinationsSource = std::function<QList<OSCDestination>()>;

  // Starts MIDI (once per process; the helper honours "disableMIDIOnStartup") and takes the
  // MIDI helper's received commands.
  explicit AutomationsManager(Dependencies dependencies, QObject* parent = nullptr);
  ~AutomationsManager() override;

  // ---- what the data controller tells it
  void setTranscript(Transcript* transcript) override;
  void setAutomations(const QList<QVAutomation>& automations) override;
  void setAutomationList(std::vector<Automation> automations);
  const std::vector<Automation>& automations() const { return automations_; }

  void setConfigurationSource(ConfigurationSource source) { configuration_ = std::move(source); }
  void setDestinationsSource(DestinationsSource source) { destinations_ = std::move(source); }
  void setActivityLog(ActivityLog* log);
  ActivityLog* activityLog() const { return activityLog_.data(); }
  // Tests shorten the keyword debounce; the application keeps kKeywordDebounce.
  void setKeywordDebounce(std::chrono::milliseconds debounce) { keywordDebounce_ = debounce; }
  // Tests shorten the endpoint poll; the application keeps kMidiEndpointPoll.
  void setMidiEndpointPoll(std::chrono::milliseconds interval) { midiWatch_.setInterval(interval); }
  // The clock of the chain pause; tests move their own.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void setClock(Clock now) { now_ = std::move(now); }

  // ---- control events
  void handleMIDICommand(const MIDICommand& command);
  // The automation part of a received OSC message (the activity log and the built-in commands
  // have seen it already): every enabled OSC trigger that matches runs.
  void handleOSCMessage(const OSCHelper::ReceivedMessage& received);
  // The one webhook rule: runs, in list order, every held automation whose webhook path names
  // the request's (normalised, compared in NFC), each with the request as its event; disabled
  // ones count but are skipped by performActions. Returns how many have that path.
  int triggerWebhook(const WebhookAutomationEvent& request);
  // Records the run and hands it to the executor; a disabled automation runs only as a test.
  void performActions(const Automation& automation, const std::optional<AutomationEvent>& event, bool isTest);
  // Who asked for a run: somebody outside, or an automation (through our own OSC port), which
  // the chain pause applies to.
  enum class RunCause { outside, automation };
  // A stored automation run with no event (built-in OSC commands).
  void performAutomation(const QVAutomation& automation, RunCause cause = RunCause::outside);

  // ---- learn modes
  bool isLearningEnabled() const { return isLearningEnabled_; }
  const std::optional<MIDIEvent>& lastLearningEvent() const { return lastLearningEvent_; }
  bool isOSCLearning() const { return isOSCLearning_; }
  const std::optional<OSCMessage>& lastLearnedOSCMessage() const { return lastLearnedOSCMessage_; }
  // Editors clear a learned value once they have taken it; signals only when it changes.
  void setLastLearningEvent(std::optional<MIDIEvent> event);
  void setLastLearnedOSCMessage(std::optional<OSCMessage> message);
  void startMIDILearning(const MIDIDeviceIdentifier& device);
  void stopLearning();
  void startOSCLearning();
  void stopOSCLearning();

  // ---- transcript keyword triggers
  // Runs `post`, which sends an OSC controller's text to channels. The entries it adds carry the
  // automation source like every sent text, but they are a person's: the chain pause does not
  // apply to them. The text reaches the transcript while `post` runs (direct signals on the main
  // thread), which is when those entries are recognised.
  void postControllerText(const std::function<void()>& post);
  void scheduleTranscriptCheck(const TranscriptEntryPtr& entry);
  void checkTranscriptEntry(TranscriptEntry& entry);
  bool messageFilterMatches(const MessageFilter& filter, TranscriptEntry& entry, const Automation& automation);
  bool channelFilterMatches(const MessageFilter& filter, const QUuid& channelID) const;
  // Whole-word, case-insensitive matches of the keywords (taken literally), counted in sorted
  // keyword order; a match overlapping one already counted is not counted.
  int countKeywordMatches(const QStringList& keywords, const QString& text);

  // Logs the MIDI trigger devices that are no input endpoint; answered on the main thread.
  void checkMIDIDeviceAvailability(std::function<void()> done = {});

 signals:
  void automationsChanged();
  void isLearningEnabledChanged();
  void lastLearningEventChanged();
  void isOSCLearningChanged();
  void lastLearnedOSCMessageChanged();
  // For the local API's "automation.triggered" and "automation.completed" (the latter once the
  // executor has accepted or skipped the run).
  void automationTriggered(const QUuid& id, const QString& name);
  void automationCompleted(const QUuid& id, const QString& name, bool success);
  // After each refresh of the MIDI input connection and its availability check.
  void midiInputRefreshed();

 private:
  void automationsDidChange();
  // The chain pause, for a run whose cause automations made (`cause` completes the activity
  // entry): false while the pause lasts. The activity log hears of it once per hold-back.
  bool mayFireInChain(const Automation& automation, const QString& cause);
  void setLearningEnabled(bool value);
  void setOSCLearning(bool value);
  void runDebouncedCheck(const QUuid& entryID);
  void compileOscPatterns();
  void refreshMidiInput();
  void watchMidiEndpoints();

  Dependencies deps_;
  std::vector<Automation> automations_;
  QPointer<Transcript> transcript_;
  QMetaObject::Connection transcriptMonitor_;
  QPointer<ActivityLog> activityLog_;
  ConfigurationSource configuration_;
  DestinationsSource destinations_;
  QHash<QString, QRegularExpression> regexCache_;
  // The compiled pattern of each automation's OSC trigger, in list order (null for others).
  std::vector<std::shared_ptr<const OSCAddressPattern>> oscPatterns_;
  std::map<QUuid, std::chrono::steady_clock::time_point> lastChainFire_;
  // Automations held back since they last fired in a chain (said once in the activity log).
  QSet<QUuid> chainHeldBack_;
  std::shared_ptr<OwnWebhookRequests> ownWebhookRequests_ = std::make_shared<OwnWebhookRequests>();
  Clock now_ = &std::chrono::steady_clock::now;
  int controllerPosts_ = 0;
  // Entries a controller posted whose check is still pending.
  QSet<QUuid> controllerEntries_;
  struct PendingCheck {
    std::weak_ptr<TranscriptEntry> entry;
    QTimer* timer = nullptr;
  };
  std::chrono::milliseconds keywordDebounce_ = kKeywordDebounce;
  QHash<QUuid, PendingCheck> pendingChecks_;
  QTimer midiWatch_;
  std::optional<std::vector<MIDIEndpoint>> knownInputs_;
  bool isLearningEnabled_ = false;
  std::optional<MIDIEvent> lastLearningEvent_;
  bool isOSCLearning_ = false;
  std::optional<OSCMessage> lastLearnedOSCMessage_;
};

}  // namespace quorvel
