/*
 * Turns incoming events into automation runs: each event path picks the matching automations and
 * ends in performActions, which records the run and passes it to the executor. The list arrives
 * through setAutomations or setAutomationList; a changed list recompiles the OSC patterns, empties
 * the keyword cache and reconnects the MIDI inputs. Transcript entries take a longer way, through
 * a debounce timer per entry and then a filter that keeps its memory of earlier matches on the
 * entry itself. Runs that automations caused must first pass mayFireInChain, whose times are
 * shared by the text, webhook and OSC paths. Callbacks given to the MIDI helper, the OSC learn
 * mode and the executor guard the manager with a QPointer, since an answer may come after it is
 * gone.
 */
#include "Automation/AutomationsManager.h"

#include "Automation/AutomationConversion.h"
#include "Automation/TriggerMatching.h"
#include "CommonHelpers/CanonicalText.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Control/ActivityLog.h"
#include "Control/MIDIHelper.h"
#include "Diagnostics/Analytics.h"
#include "Logging/Logging.h"
#include "Logging/Private.h"
#include "Control/MIDIEndpointResolution.h"
#include "Model/SessionConfiguration.h"
#include "Model/WebhookPath.h"
#include "Transcript/Transcript.h"

#include <algorithm>
#include <set>

namespace quorvel {
namespace {

// The function-local static is initialised on the first call, so the logger is not requested
// during static initialisation.
const auto& managerLogger() {
  static const auto instance = Logging::logger("Automations Manager");
  return instance;
}

std::string managerText(const QString& s) { return s.toStdString(); }

}  // namespace

AutomationsManager::AutomationsManager(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  // The interval and the connection are set up in either case, but the timer starts only when
  // there is a MIDI helper; without one there is nothing to poll.
  midiWatch_.setInterval(kMidiEndpointPoll);
  connect(&midiWatch_, &QTimer::timeout, this, &AutomationsManager::watchMidiEndpoints);
  if (deps_.midi) {
    midiWatch_.start();
    deps_.midi->start();
    deps_.midi->setCommandHandler(this, [this](const MIDICommand& command) { handleMIDICommand(command); });
  }
}

// The MIDI helper is shared and may outlive the manager. Its command handler captures a plain
// `this`, so it has to be taken back here.
AutomationsManager::~AutomationsManager() {
  disconnect(transcriptMonitor_);
  if (deps_.midi) deps_.midi->setCommandHandler(nullptr, {});
}

// ---- state from the data controller

void AutomationsManager::setTranscript(Transcript* transcript) {
  // Dropping the old connection first keeps two transcripts from feeding the same checks.
  // Disconnecting a connection that was never made is harmless, so the first call needs no special
  // case. Checks already pending for entries of the old transcript are left to run.
  disconnect(transcriptMonitor_);
  transcript_ = transcript;
  if (!transcript) return;
  transcriptMonitor_ = connect(transcript, &Transcript::entryUpdated, this,
                               [this](const TranscriptEntryPtr& entry) { scheduleTranscriptCheck(entry); });
}

void AutomationsManager::setAutomations(const QList<QVAutomation>& automations) {
  // Stored ids are kept, so an unchanged list compares equal apart from the fresh step ids.
  const auto incoming = automationsFromMessages(automations);
  // Returning here leaves the held automations, the compiled patterns and the MIDI connection as
  // they are, and no signal is sent.
  if (makeAutomationMessages(automations_) == makeAutomationMessages(incoming)) return;
  setAutomationList(incoming);
}

// Patterns are compiled before automationsChanged goes out, so a slot that feeds in an OSC message
// already finds oscPatterns_ in step with the new list.
void AutomationsManager::setAutomationList(std::vector<Automation> automations) {
  if (automations == automations_) return;
  automations_ = std::move(automations);
  compileOscPatterns();
  emit automationsChanged();
  automationsDidChange();
}

void AutomationsManager::compileOscPatterns() {
  // Once per pattern text and list, never per message.
  oscPatterns_.clear();
  // Automations with the same pattern text share one compiled pattern, and triggers of other kinds
  // get a null, so indexes stay equal in both lists. Triggers OSC "/a", MIDI, OSC "/a" give [P,
  // null, P].
  QHash<QString, std::shared_ptr<const OSCAddressPattern>> byText;
  QSet<QString> reported;
  for (const auto& automation : automations_) {
    const auto* trigger = automation.trigger.osc();
    if (!trigger) {
      oscPatterns_.push_back(nullptr);
      continue;
    }
    auto& pattern = byText[trigger->addressPattern];
    if (!pattern) pattern = std::make_shared<const OSCAddressPattern>(trigger->addressPattern);
    oscPatterns_.push_back(pattern);
    // Such a trigger matches only its own text; said once per pattern and automation list.
    if (auto error = pattern->error(); error && automation.enable && !reported.contains(trigger->addressPattern)) {
      // A disabled automation does not get this far, so it does not use up the one report: an
      // enabled automation later in the list with the same pattern is still logged.
      reported.insert(trigger->addressPattern);
      managerLogger()->error("Automation {} has an OSC address pattern that cannot be used: {} ({})",
                             managerText(automation.name), managerText(trigger->addressPattern), managerText(*error));
    }
  }
}

void AutomationsManager::automationsDidChange() {
  // The cache is keyed by the keyword text that its expressions are built from, so old entries
  // would still be correct. Clearing it keeps keywords of former lists from piling up.
  regexCache_.clear();
  refreshMidiInput();
}

// Listeners get midiInputRefreshed in both cases: at once when there is no MIDI helper, otherwise
// after the connection update and then the availability check have answered. The manager is tested
// again at each stage because it may be destroyed between them.
void AutomationsManager::refreshMidiInput() {
  if (!deps_.midi) {
    emit midiInputRefreshed();
    return;
  }
  deps_.midi->updateInputConnection(triggerMIDIDevices(automations_), [self = QPointer<AutomationsManager>(this)] {
    if (!self) return;
    self->checkMIDIDeviceAvailability([self] {
      if (self) emit self->midiInputRefreshed();
    });
  });
}

void AutomationsManager::watchMidiEndpoints() {
  // With no trigger devices the endpoints are not queried, and knownInputs_ keeps its last value
  // until a MIDI trigger exists again.
  if (!deps_.midi || triggerMIDIDevices(automations_).empty()) return;
  deps_.midi->endpoints([self = QPointer<AutomationsManager>(this)](std::vector<MIDIEndpoint> inputs,
                                                                     std::vector<MIDIEndpoint>) {
    // An empty optional differs from every list, even an empty one, so the first answer is stored
    // in any case.
    if (!self || self->knownInputs_ == inputs) return;
    const bool seenBefore = self->knownInputs_.has_value();
    self->knownInputs_ = std::move(inputs);
    // The first answer is just the baseline to compare with; reconnecting on it would report a
    // change nobody made. Later differences do reconnect, and the availability check at the end of
    // that refresh stores the endpoints it sees as the new baseline.
    if (!seenBefore) return;
    managerLogger()->info("MIDI endpoints changed; connecting the trigger devices again");
    self->refreshMidiInput();
  });
}

void AutomationsManager::setActivityLog(ActivityLog* log) { activityLog_ = log; }

// `done` is called on each path, also without a MIDI helper or after the manager is gone, so a
// caller can chain on it and must test its own pointers.
void AutomationsManager::checkMIDIDeviceAvailability(std::function<void()> done) {
  if (!deps_.midi) {
    if (done) done();
    return;
  }
  deps_.midi->endpoints([self = QPointer<AutomationsManager>(this), done](std::vector<MIDIEndpoint> inputs,
                                                                           std::vector<MIDIEndpoint>) {
    if (self) {
      // Storing the inputs here moves the baseline of watchMidiEndpoints, so the next poll does
      // not take what this check has already seen for a new change.
      self->knownInputs_ = inputs;
      // The set sorts the identifiers and drops repeats: two triggers on the missing device 7 give
      // "[7]" in the log.
      std::set<std::int32_t> missing;
      for (const auto& device : triggerMIDIDevices(self->automations_))
        if (!resolveMIDIEndpoint(inputs, device)) missing.insert(device.identifier);
      if (!missing.empty()) {
        QStringList ids;
        for (auto id : missing) ids << QString::number(id);
        managerLogger()->error("MIDI automations reference unavailable devices: [{}]", managerText(ids.join(QStringLiteral(", "))));
      }
    }
    if (done) done();
  });
}

// ---- control events

void AutomationsManager::handleMIDICommand(const MIDICommand& command) {
  if (activityLog_)
    activityLog_->append(ActivityLogEntry::Category::midi, ActivityLogEntry::Direction::receive, command.description());
  // The copy keeps the loop valid if a run replaces automations_.
  const auto list = automations_;
  for (const auto& automation : list) {
    if (!automation.enable || !midiTriggerMatches(automation.trigger, command)) continue;
    managerLogger()->debug("Automation trigger event: {} from {}", managerText(automation.trigger.description()),
                    managerText(command.description()));
    performActions(automation, AutomationEvent{MIDIAutomationEvent{command}}, false);
  }
}

void AutomationsManager::handleOSCMessage(const OSCHelper::ReceivedMessage& received) {
  // Matching first, running after: a run may change the list.
  std::vector<std::pair<Automation, CapturedValues>> matches;
  // The index ties an automation to its compiled pattern. Checking both sizes keeps the access in
  // range should the lists ever differ in length.
  for (std::size_t i = 0; i < automations_.size() && i < oscPatterns_.size(); ++i) {
    const auto& automation = automations_[i];
    const auto* trigger = automation.trigger.osc();
    const auto& pattern = oscPatterns_[i];
    if (!automation.enable || !trigger || !pattern) continue;
    auto captures = matchOscTrigger(*trigger, *pattern, received.message);
    // The automation is copied together with its own captures, so two patterns matching one
    // address each run with the values they took from it.
    if (captures) matches.emplace_back(automation, std::move(*captures));
  }
  for (auto& [automation, captures] : matches) {
    managerLogger()->debug("Automation OSC trigger: {} from {}", managerText(automation.trigger.description()),
                    managerText(received.message.description()));
    performActions(automation,
                   AutomationEvent{OSCAutomationEvent{received.message, received.senderHost, received.senderPort,
                                                      std::move(captures)}},
                   false);
  }
}

int AutomationsManager::triggerWebhook(const WebhookAutomationEvent& request) {
  // The event passed to the actions carries the normalised path, while the matching below is given
  // the path as it was requested.
  WebhookAutomationEvent named = request;
  named.path = normalizedWebhookPath(request.path);
  const AutomationEvent event{std::move(named)};
  // A run may change the list (a command effect), so the matches are taken first.
  std::vector<Automation> matches;
  for (const auto& automation : automations_) {
    const auto* webhook = automation.trigger.httpWebhook();
    if (webhook && sameWebhookPath(webhook->path, request.path)) matches.push_back(automation);
  }
  // A request one of our HTTP actions is making may close a loop through our own webhooks.
  const bool madeByAutomation = ownWebhookRequests_->isWaitingOn(request.path);
  // Whether an automation made the request was settled before the first run, so requests started
  // by these runs cannot change the answer for later matches. Disabled automations skip the chain
  // pause and so leave its times alone; performActions logs and drops them.
  for (const auto& automation : matches) {
    if (madeByAutomation && automation.enable &&
        !mayFireInChain(automation, QStringLiteral("a webhook request an automation made")))
      continue;
    performActions(automation, event, false);
  }
  // The count says how many automations have the path, not how many ran. Three matches, one
  // disabled and one held back by the pause, still give 3.
  return static_cast<int>(matches.size());
}

// Decides and records in one step, so call it once per intended run. With a pause of 1000 ms,
// causes at 0, 400, 700 and 1000 ms give true, false, false, true: the refusal at 400 is logged,
// the one at 700 is silent, and at 1000 the pause is over because the comparison is strict.
bool AutomationsManager::mayFireInChain(const Automation& automation, const QString& cause) {
  const auto now = now_();
  auto last = lastChainFire_.find(automation.id);
  if (last != lastChainFire_.end() && now - last->second < kChainPause) {
    if (chainHeldBack_.contains(automation.id)) return false;
    chainHeldBack_.insert(automation.id);
    managerLogger()->warn("Automation {} not fired again so soon by {}", managerText(automation.name), managerText(cause));
    if (activityLog_)
      activityLog_->append(ActivityLogEntry::Category::automation, ActivityLogEntry::Direction::internal,
                           QStringLiteral("Not run: %1 (fired again within a second by %2)").arg(automation.name, cause));
    return false;
  }
  // The time is written only when a run is allowed. If refusals renewed it, a steady stream of
  // causes would block the automation for good instead of slowing it to one run per pause.
  // Clearing the mark lets the next hold-back be logged again.
  lastChainFire_[automation.id] = now;
  chainHeldBack_.remove(automation.id);
  return true;
}

void AutomationsManager::performAutomation(const QVAutomation& stored, RunCause cause) {
  // The held value keeps its flash ids, so flash cooldowns apply across runs.
  std::optional<Automation> automation;
  for (const auto& held : automations_)
    if (makeAutomationMessage(held) == stored) {
      automation = held;
      break;
    }
  // A stored automation that is not in the held list still runs, from a fresh conversion.
  if (!automation) automation = automationFromMessage(stored);
  // A disabled automation bypasses the pause and goes on to performActions, which logs that it was
  // skipped.
  if (cause == RunCause::automation && automation->enable &&
      !mayFireInChain(*automation, QStringLiteral("an OSC command this program sent to itself")))
    return;
  performActions(*automation, std::nullopt, false);
}

// `automation` should not refer into automations_: a slot on automationTriggered may replace the
// list while the reference is still needed. The callers in this class pass copies. The chain pause
// is applied by those callers and not here, so a test run is not subject to it.
void AutomationsManager::performActions(const Automation& automation, const std::optional<AutomationEvent>& event,
                                        bool isTest) {
  if (!automation.enable && !isTest) {
    managerLogger()->info("Skipping disabled automation: {}", managerText(automation.logDescription()));
    return;
  }
  managerLogger()->debug("Will perform automation actions: {}", managerText(automation.logDescription()));
  const QString summary = (isTest ? QStringLiteral("Test: ") : QStringLiteral("Triggered: ")) + automation.name;
  if (activityLog_)
    activityLog_->append(ActivityLogEntry::Category::automation, ActivityLogEntry::Direction::internal, summary);

  Analytics::track(QStringLiteral("Automation Trigger"),
                   QVariantMap{{QStringLiteral("trigger"), automation.trigger.kindName()},
                               {QStringLiteral("action-count"), qlonglong(automation.actions.size())}});
  for (const auto& step : automation.actions)
    Analytics::track(QStringLiteral("Automation Trigger Action"), QVariantMap{{QStringLiteral("action"), step.action.title()}});

  // Sent before the executor is looked at, so it also goes out when there is none; no
  // automationCompleted follows then.
  emit automationTriggered(automation.id, automation.name);
  if (!deps_.executor) return;
  // Destinations are fetched anew for each run, so a change applies from the next one. Sharing
  // ownWebhookRequests_ with the executor is what lets triggerWebhook recognise a request that one
  // of our own actions is waiting on.
  AutomationExecutor::RunServices services{deps_.midi, deps_.osc, destinations_ ? destinations_() : QList<OSCDestination>{},
                                           activityLog_, ownWebhookRequests_};
  // Id and name are copied into the callback because the automation may no longer exist when the
  // executor answers.
  deps_.executor->execute(automation, event, std::move(services),
                          [self = QPointer<AutomationsManager>(this), id = automation.id, name = automation.name] {
                            if (self) emit self->automationCompleted(id, name, true);
                          });
}

// ---- learn modes

void AutomationsManager::setLearningEnabled(bool value) {
  // Signalling on real changes only lets the start and stop methods call the setters without
  // checking the state first.
  if (isLearningEnabled_ == value) return;
  isLearningEnabled_ = value;
  emit isLearningEnabledChanged();
}

void AutomationsManager::setOSCLearning(bool value) {
  if (isOSCLearning_ == value) return;
  isOSCLearning_ = value;
  emit isOSCLearningChanged();
}

void AutomationsManager::startMIDILearning(const MIDIDeviceIdentifier& device) {
  setLearningEnabled(true);
  if (!deps_.midi) return;
  deps_.midi->learnMIDICommand(device, [self = QPointer<AutomationsManager>(this)](std::optional<MIDIEvent> event) {
    if (!self) return;
    // The learned event is stored and announced before learning is switched off, so a listener
    // reacting to the end of learning already reads the new value.
    if (self->lastLearningEvent_ != event) {
      self->lastLearningEvent_ = std::move(event);
      emit self->lastLearningEventChanged();
    }
    self->setLearningEnabled(false);
  });
}

void AutomationsManager::setLastLearningEvent(std::optional<MIDIEvent> event) {
  if (lastLearningEvent_ == event) return;
  lastLearningEvent_ = std::move(event);
  emit lastLearningEventChanged();
}

void AutomationsManager::setLastLearnedOSCMessage(std::optional<OSCMessage> message) {
  if (lastLearnedOSCMessage_ == message) return;
  lastLearnedOSCMessage_ = std::move(message);
  emit lastLearnedOSCMessageChanged();
}

void AutomationsManager::stopLearning() {
  // The flag goes down before the cancel, so a learn callback that answers during it finds
  // learning already off and causes no second signal.
  setLearningEnabled(false);
  if (deps_.midi) deps_.midi->cancelLearning();
  stopOSCLearning();
}

void AutomationsManager::startOSCLearning() {
  setOSCLearning(true);
  if (!deps_.osc) return;
  deps_.osc->learnOSCMessage([self = QPointer<AutomationsManager>(this)](std::optional<OSCMessage> message) {
    if (!self) return;
    // Same order as for MIDI: the message is in place before isOSCLearningChanged is sent.
    if (self->lastLearnedOSCMessage_ != message) {
      self->lastLearnedOSCMessage_ = std::move(message);
      emit self->lastLearnedOSCMessageChanged();
    }
    self->setOSCLearning(false);
  });
}

void AutomationsManager::stopOSCLearning() {
  // Makes the call harmless when OSC learning is off, as happens when stopLearning ends a MIDI
  // session: the OSC helper is then not asked to cancel.
  if (!isOSCLearning_) return;
  setOSCLearning(false);
  if (deps_.osc) deps_.osc->cancelLearning();
}

// ---- transcript keyword triggers

void AutomationsManager::postControllerText(const std::function<void()>& post) {
  // A counter instead of a flag, so posts may nest: when an inner post returns, the count drops
  // from 2 to 1 and the outer one is still recognised.
  ++controllerPosts_;
  post();
  --controllerPosts_;
}

void AutomationsManager::scheduleTranscriptCheck(const TranscriptEntryPtr& entry) {
  if (!entry) return;
  // The mark has to be taken now, because the check runs after the debounce, when the counter is
  // normally back at zero.
  if (controllerPosts_ > 0) controllerEntries_.insert(entry->id());
  // Each entry waits for its own quiet moment, so updates of one channel never delay or
  // swallow the check of another.
  auto& pending = pendingChecks_[entry->id()];
  if (!pending.timer) {
    pending.timer = new QTimer(this);
    pending.timer->setSingleShot(true);
    connect(pending.timer, &QTimer::timeout, this, [this, id = entry->id()] { runDebouncedCheck(id); });
  }
  // Set on each update, so a debounce changed in the meantime applies to entries already waiting.
  pending.timer->setInterval(keywordDebounce_);
  // The weak pointer does not keep a removed entry alive; its check is then dropped when the timer
  // fires.
  pending.entry = entry;
  // Starting a running timer restarts it. With the 50 ms debounce, updates at 0, 30 and 60 ms lead
  // to a single check at about 110 ms.
  pending.timer->start();
}

void AutomationsManager::runDebouncedCheck(const QUuid& entryID) {
  // The record is taken out before the check, so an update arriving while the actions run gets a
  // new timer of its own. The old timer is deleted later because this call comes from its own
  // timeout signal.
  auto pending = pendingChecks_.take(entryID);
  if (pending.timer) pending.timer->deleteLater();
  if (auto entry = pending.entry.lock()) checkTranscriptEntry(*entry);
  // Removed after the check, which still reads the mark, and also when the entry is gone, so that
  // ids do not pile up.
  controllerEntries_.remove(entryID);
}

void AutomationsManager::checkTranscriptEntry(TranscriptEntry& entry) {
  std::optional<QString> channelName;
  if (const SessionConfiguration* configuration = configuration_ ? configuration_() : nullptr)
    if (auto channel = configuration->channel(entry.channelID())) channelName = channel->name;
  const AutomationEvent event{MessageAutomationEvent{entry.text(), entry.channelID(), channelName}};
  // Text from a controller has the automation source too; its mark in controllerEntries_ is what
  // exempts it from the pause.
  const bool postedByAutomation =
      entry.source() == TranscriptEntrySource::automation && !controllerEntries_.contains(entry.id());
  const auto list = automations_;
  for (const auto& automation : list) {
    const auto* filter = automation.trigger.message();
    if (!automation.enable || !filter) continue;
    if (!messageFilterMatches(*filter, entry, automation)) continue;
    // The pause is asked for after the filter has matched, so text that matches nothing does not
    // start one. The filter has by then recorded the text on the entry, so a held-back automation
    // is not tried again for the same text.
    if (postedByAutomation && !mayFireInChain(automation, QStringLiteral("text an automation posted"))) continue;
    entry.appendTriggeredAutomation(makeAutomationMessage(automation));
    performActions(automation, event, false);
  }
}

// Not a pure test: it writes the text and the keyword count seen for this automation to the entry,
// so a second call with the same text returns false. With the keyword "door", an entry growing
// from "door" to "door is" to "door door" gives true, false, true, as the counts are 1, 1 and 2.
bool AutomationsManager::messageFilterMatches(const MessageFilter& filter, TranscriptEntry& entry,
                                              const Automation& automation) {
  if (!channelFilterMatches(filter, entry.channelID())) return false;
  // Leaves before anything is recorded, so the same text can still match once the entry is no
  // longer in progress.
  if (!filter.triggerEarly && entry.inProgress()) return false;
  auto texts = entry.lastAutomationText();
  if (auto it = texts.constFind(automation.id); it != texts.constEnd() && *it == entry.text()) return false;
  texts.insert(automation.id, entry.text());
  entry.setLastAutomationText(texts);
  // Without keywords each new text of the entry matches, and no count is kept.
  if (filter.keywords.isEmpty()) return true;
  const int count = countKeywordMatches(filter.keywords, entry.text());
  auto counts = entry.triggeredAutomationKeywordCount();
  managerLogger()->debug("Found keywords: {} - {} automations counted", count, counts.size());
  if (auto it = counts.constFind(automation.id); it != counts.constEnd()) {
    // The stored count is the highest that has fired. If a corrected text loses a keyword, the
    // count must rise above that mark before the automation fires again.
    if (*it >= count) return false;
  } else if (count < 1) {
    return false;
  }
  counts.insert(automation.id, count);
  entry.setTriggeredAutomationKeywordCount(counts);
  return true;
}

bool AutomationsManager::channelFilterMatches(const MessageFilter& filter, const QUuid& channelID) const {
  if (!filter.channelID) return true;
  if (*filter.channelID == channelID) return true;
  const SessionConfiguration* configuration = configuration_ ? configuration_() : nullptr;
  // Without a configuration the filter's id cannot be resolved to further channels, so only the
  // exact id compared above can match.
  if (!configuration) return false;
  const auto channels = configuration->channels(QSet<QUuid>{*filter.channelID});
  return std::any_of(channels.begin(), channels.end(), [&](const auto& channel) { return channel.id == channelID; });
}

int AutomationsManager::countKeywordMatches(const QStringList& keywords, const QString& spokenText) {
  managerLogger()->debug("Will check ({}) for keywords: {}", privateValue(spokenText), privateValue(keywords));
  // Both sides in NFC, so that a keyword typed precomposed finds a decomposed transcript and back.
  const QString text = canonicalText(spokenText);
  QStringList sorted;
  for (const auto& keyword : keywords) sorted << canonicalText(keyword);
  // Sorting makes the result independent of the order the keywords are stored in, which matters
  // when they overlap. For "door" and "door bell" in the text "door bell", "door" takes [0, 4)
  // first, then [0, 9) overlaps it and is dropped, so the count is 1.
  std::sort(sorted.begin(), sorted.end());  // plain UTF-16 order, not locale-aware
  std::vector<std::pair<qsizetype, qsizetype>> counted;  // [start, end)
  int count = 0;
  for (const auto& keyword : sorted) {
    auto cached = regexCache_.constFind(keyword);
    if (cached == regexCache_.constEnd()) {
      // The keyword is always taken literally. A word boundary is asked for only at an edge
      // that is a word character, so a keyword starting or ending in punctuation can match.
      auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark(); };
      // For "c++" this gives a boundary before the "c" but none after the last "+". One there
      // would demand a word character right behind it, and "c++ code" would not match.
      const QString before = !keyword.isEmpty() && isWord(keyword.front()) ? QStringLiteral("\\b") : QString();
      const QString after = !keyword.isEmpty() && isWord(keyword.back()) ? QStringLiteral("\\b") : QString();
      QRegularExpression expression(before + QRegularExpression::escape(keyword) + after,
                                    QRegularExpression::CaseInsensitiveOption |
                                        QRegularExpression::UseUnicodePropertiesOption);
      if (!expression.isValid()) {
        managerLogger()->error("Error generating regex for automation keyword: {}. {}", privateValue(keyword),
                        expression.errorString().toStdString());
        // A keyword that fails to compile is left out while the others still count. It is not
        // cached, so the error is logged again at the next check.
        continue;
      }
      cached = regexCache_.insert(keyword, expression);
    }
    auto matches = cached->globalMatch(text);
    while (matches.hasNext()) {
      const auto match = matches.next();
      const qsizetype start = match.capturedStart(0), end = match.capturedEnd(0);
      // An empty keyword matches with zero length at each position; such matches must not count.
      if (end <= start) continue;
      // Ranges are half open, so neighbours that merely touch, such as [0, 4) and [4, 6), both
      // count.
      const bool overlaps = std::any_of(counted.begin(), counted.end(),
                                        [&](const auto& range) { return start < range.second && range.first < end; });
      if (overlaps) continue;
      counted.emplace_back(start, end);
      ++count;
      managerLogger()->debug("Matched keyword {} at range {}..<{}", privateValue(keyword), start, end);
    }
  }
  return count;
}

}  // namespace quorvel

#include "moc_AutomationsManager.cpp"
