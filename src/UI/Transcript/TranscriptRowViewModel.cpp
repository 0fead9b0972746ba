/*
 * Turns change signals from a live entry and its data source into the values one row draws, and
 * builds its formatted text off the main thread. Entry changes pass through a queued snapshot that
 * is compared with the previous one; source changes go through a queued channel lookup. Both can
 * end in scheduleUpdate, whose timer leads to a formatting pass on a worker and then to
 * finishFormattingPass. The visible count gates this work: didAppear starts the timers, and the
 * matching last didDisappear stops them and cancels the running pass.
 */
#include "UI/Transcript/TranscriptRowViewModel.h"

#include "CommonHelpers/FutureContinuation.h"
#include "Logging/Logging.h"
#include "DocumentSchema/MessageEquality.h"
#include "UI/Transcript/RelativeTimeLabel.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace quorvel {

namespace {
const QString kInProgress = QStringLiteral("In progress");
}

// Copies the values out of the entry, so a later change to the live entry cannot alter the side it
// is compared with.
TranscriptRowViewModel::EntrySnapshot::EntrySnapshot(const TranscriptEntry& entry)
    : text(entry.text()),
      translatedText(entry.translatedText()),
      transformedText(entry.transformedText()),
      triggeredAutomations(entry.triggeredAutomations()),
      inProgress(entry.inProgress()),
      hasBeenSeen(entry.hasBeenSeen()) {}

bool operator==(const TranscriptRowViewModel::EntrySnapshot& a, const TranscriptRowViewModel::EntrySnapshot& b) {
  return a.text == b.text && a.translatedText == b.translatedText && a.transformedText == b.transformedText &&
         a.triggeredAutomations == b.triggeredAutomations && a.inProgress == b.inProgress &&
         a.hasBeenSeen == b.hasBeenSeen;
}

// Members initialise in the header's order, which matters here: id_ is read before the parameter
// is moved from, and resolvedChannel_ reads the member viewableEntry_ after it is filled.
TranscriptRowViewModel::TranscriptRowViewModel(TranscriptDataSource* dataSource, ViewableEntry viewableEntry,
                                               QUuid selectedItemID, QObject* parent)
    : QObject(parent),
      log_(Logging::logger("App")),
      id_(viewableEntry.id),
      dataSource_(dataSource),
      selectedItemID_(selectedItemID),
      viewableEntry_(std::move(viewableEntry)),
      resolvedChannel_(viewableEntry_.channel) {
  updateTimer_.setSingleShot(true);
  updateTimer_.setInterval(kUpdateDelay);
  timeTimer_.setSingleShot(true);

  resolveChannel();
  // These fields are filled directly so the row can be drawn before any pass has run. The text
  // starts as the plain original, even when a translation exists; the first pass switches it.
  const TranscriptEntry& e = entry();
  isInProgress_ = e.inProgress();
  hasBeenSeen_ = e.hasBeenSeen();
  translationAvailable_ = e.translatedText().has_value();
  triggeredAutomations_ = e.triggeredAutomations();
  automationDescription_ = describeAutomations(triggeredAutomations_);
  automationKeywords_ = messageKeywords(triggeredAutomations_);
  formattedTime_ = isInProgress_ ? kInProgress : relativeTimeLabel(e.date(), clock_->now()).label;
  formattedText_ = FormattedText::plain(e.text());

  // Observation of the entry and of the source, for the row's whole life.
  TranscriptEntry* observed = viewableEntry_.entry.get();
  // The braced list deduces a single pointer type, so a signal added here needs the same signature
  // as the others.
  for (auto signal : {&TranscriptEntry::textChanged, &TranscriptEntry::translatedTextChanged,
                      &TranscriptEntry::transformedTextChanged, &TranscriptEntry::triggeredAutomationsChanged,
                      &TranscriptEntry::inProgressChanged, &TranscriptEntry::hasBeenSeenChanged}) {
    observations_ << connect(observed, signal, this, &TranscriptRowViewModel::queueSnapshot);
  }
  if (dataSource_) {
    for (auto signal : {&TranscriptDataSource::configurationChanged, &TranscriptDataSource::translationSettingsChanged,
                        &TranscriptDataSource::languageModeChanged}) {
      observations_ << connect(dataSource_, signal, this, &TranscriptRowViewModel::queueConfigurationValue);
    }
  }
  // Both observations deliver their current value on the next turn.
  queueSnapshot();
  queueConfigurationValue();
}

// Raises the cancel flag for a pass still running. The worker holds its own copies of the input,
// flag and logger, so the row need not wait for it.
TranscriptRowViewModel::~TranscriptRowViewModel() {
  cancelFormatting();
  for (const auto& c : observations_) disconnect(c);
}

// Disabled automations are named too, unlike in messageKeywords.
QString TranscriptRowViewModel::describeAutomations(const QList<QVAutomation>& automations) {
  QStringList names;
  for (const QVAutomation& automation : automations) names << QString::fromStdString(automation.name());
  return names.join(QLatin1Char('\n'));
}

QStringList TranscriptRowViewModel::messageKeywords(const QList<QVAutomation>& automations) {
  QStringList keywords;
  for (const QVAutomation& automation : automations) {
    if (!automation.enable()) continue;
    if (!automation.has_trigger() || !automation.trigger().has_message_received()) continue;
    for (const std::string& keyword : automation.trigger().message_received().filter().filter_keywords()) {
      const QString text = QString::fromStdString(keyword);
      // The comparison is case-sensitive, so "Fire" and "fire" are both kept while a second "Fire"
      // is dropped.
      if (!keywords.contains(text)) keywords << text;
    }
  }
  return keywords;
}

// Falls back to the channel the row was created with when the source is gone or its configuration
// has no channel for the entry.
void TranscriptRowViewModel::resolveChannel() {
  std::optional<CommunicationChannel> channel;
  if (dataSource_) channel = dataSource_->configuration().channel(entry().channelID());
  const CommunicationChannel& resolved = channel ? *channel : viewableEntry_.channel;
  if (resolved == resolvedChannel_) return;
  resolvedChannel_ = resolved;
  emit resolvedChannelChanged();
  emit displayChanged();
}

// Appearances are counted, and only the step from 0 to 1 starts work. The count must rise first,
// because scheduleUpdate and updateTimeLabel do nothing useful at 0. Clearing the flag is right
// here since the update scheduled next covers whatever was asked for while hidden.
void TranscriptRowViewModel::didAppear() {
  ++visibleCount_;
  if (visibleCount_ != 1) return;
  viewableEntry_.entry->didAppear();
  needsUpdateWhenVisible_ = false;
  scheduleUpdate();
  updateTimeLabel(true);
}

void TranscriptRowViewModel::setClock(MainThreadClock& clock) {
  clock_ = &clock;
  updateTimer_.setClock(clock);
  timeTimer_.setClock(clock);
  updateTimeLabel(true);
}

// Requests made during the delay become one follow-up. With three requests inside 16 ms, the first
// starts the timer, the other two set needsUpdateWhenVisible_, and one more delay starts after
// this pass. pendingUpdate_ must be cleared first, or that scheduleUpdate would merely set the
// flag again.
void TranscriptRowViewModel::updateDelayPassed() {
  pendingUpdate_ = false;
  runFormattingPass();
  if (needsUpdateWhenVisible_) {
    needsUpdateWhenVisible_ = false;
    scheduleUpdate();
  }
}

void TranscriptRowViewModel::didDisappear() {
  // An unmatched call is ignored, so the count cannot go negative.
  if (visibleCount_ == 0) return;
  --visibleCount_;
  if (visibleCount_ != 0) return;
  viewableEntry_.entry->didDisappear();
  updateTimer_.stop();
  cancelFormatting();
  timeTimer_.stop();
  // The stopped timer will not clear this itself; left true, it would keep scheduleUpdate from
  // starting the timer when the row reappears.
  pendingUpdate_ = false;
}

void TranscriptRowViewModel::toggleTranslation() {
  if (!translationAvailable_) return;
  showTranslatedText_ = !showTranslatedText_;
  // The toggle's own state is announced at once; the text follows when the pass finishes.
  emit displayChanged();
  scheduleUpdate();
}

// Several signals in one turn share one queued call, which reads the entry when it runs rather
// than when it was queued.
void TranscriptRowViewModel::queueSnapshot() {
  if (snapshotQueued_) return;
  snapshotQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before applying, so a change made by a listener meanwhile queues another
        // snapshot.
        snapshotQueued_ = false;
        applyEntrySnapshot(EntrySnapshot(entry()));
      },
      Qt::QueuedConnection);
}

void TranscriptRowViewModel::queueConfigurationValue() {
  if (configurationQueued_) return;
  configurationQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        configurationQueued_ = false;
        resolveChannel();
        // Keywords and language mode are read when the pass starts, so asking for one is enough to
        // pick up new settings.
        scheduleUpdate();
      },
      Qt::QueuedConnection);
}

void TranscriptRowViewModel::setHasBeenSeen(bool seen) {
  if (hasBeenSeen_ == seen) return;
  hasBeenSeen_ = seen;
  emit hasBeenSeenChanged();
  emit displayChanged();
}

void TranscriptRowViewModel::setIsInProgress(bool inProgress) {
  if (isInProgress_ == inProgress) return;
  isInProgress_ = inProgress;
  emit isInProgressChanged();
  emit displayChanged();
}

void TranscriptRowViewModel::setFormattedTime(const QString& time) {
  if (formattedTime_ == time) return;
  formattedTime_ = time;
  emit formattedTimeChanged();
  emit displayChanged();
}

void TranscriptRowViewModel::setTriggeredAutomations(const QList<QVAutomation>& automations) {
  if (triggeredAutomations_ == automations) return;
  triggeredAutomations_ = automations;
  // Both derived values are refreshed before the signal, so listeners see them match the new list.
  automationDescription_ = describeAutomations(automations);
  automationKeywords_ = messageKeywords(automations);
  emit displayChanged();
}

void TranscriptRowViewModel::applyEntrySnapshot(const EntrySnapshot& next) {
  if (entrySnapshot_ && *entrySnapshot_ == next) return;
  // A copy, not a reference: the next line overwrites the stored snapshot, and the comparisons
  // below need the earlier values.
  const std::optional<EntrySnapshot> old = entrySnapshot_;
  entrySnapshot_ = next;
  // The first delivery just brings the constructor's values up to date. It requests no pass,
  // because the configuration value queued alongside it does.
  if (!old) {
    if (translationAvailable_ != next.translatedText.has_value()) {
      translationAvailable_ = next.translatedText.has_value();
      emit displayChanged();
    }
    setTriggeredAutomations(next.triggeredAutomations);
    setIsInProgress(next.inProgress);
    setHasBeenSeen(next.hasBeenSeen);
    return;
  }
  bool needsPass = old->text != next.text;
  if (old->translatedText != next.translatedText) {
    const bool wasAvailable = translationAvailable_;
    translationAvailable_ = next.translatedText.has_value();
    // A newly arrived translation is shown, even after the user hid an earlier one.
    if (!wasAvailable && translationAvailable_) showTranslatedText_ = true;
    emit displayChanged();
    needsPass = true;
  }
  if (old->transformedText != next.transformedText) needsPass = true;
  if (!(old->triggeredAutomations == next.triggeredAutomations)) {
    setTriggeredAutomations(next.triggeredAutomations);
    needsPass = true;
  }
  if (old->inProgress != next.inProgress) {
    setIsInProgress(next.inProgress);
    // A restarted entry counts as unseen even if its own flag stays true. The check below applies
    // that flag only when it changed, so true to true leaves the row unseen, while a real change
    // wins.
    if (next.inProgress) setHasBeenSeen(false);
    // Must follow setIsInProgress, since the label is chosen from isInProgress_.
    updateTimeLabel(true);
    needsPass = true;
  }
  if (old->hasBeenSeen != next.hasBeenSeen) setHasBeenSeen(next.hasBeenSeen);
  if (needsPass) scheduleUpdate();
}

// needsUpdateWhenVisible_ serves two cases: a hidden row, picked up by didAppear, and a delay
// already running, picked up by updateDelayPassed.
void TranscriptRowViewModel::scheduleUpdate() {
  if (visibleCount_ == 0 || pendingUpdate_) {
    needsUpdateWhenVisible_ = true;
    return;
  }
  pendingUpdate_ = true;
  updateTimer_.start();
}

void TranscriptRowViewModel::updateTimeLabel(bool) {
  if (visibleCount_ == 0) return;
  timeTimer_.stop();
  if (isInProgress_) {
    setFormattedTime(kInProgress);
    return;
  }
  const RelativeTimeLabel label = relativeTimeLabel(entry().date(), clock_->now());
  setFormattedTime(label.label);
  // Without a refresh time the label stays as it is and no timer is left running.
  if (!label.refreshAfter) return;
  // Seconds become whole milliseconds, rounded up so the timer does not fire before the label is
  // due: 0.0123 s gives 13 ms. A negative value becomes 0.
  timeTimer_.start(std::chrono::milliseconds(std::max(0, static_cast<int>(std::ceil(*label.refreshAfter * 1000.0)))));
}

FormattingPassInput TranscriptRowViewModel::currentPassInput() const {
  const TranscriptEntry& e = entry();
  const bool showingTranslation = showTranslatedText_ && e.translatedText().has_value();
  FormattingPassInput input;
  input.plainText = showingTranslation ? *e.translatedText() : e.text();
  if (dataSource_) {
    // Keywords come from the channel whose id is the selected item; with no match they keep their
    // default.
    for (const CommunicationItem& item : dataSource_->configuration().channels()) {
      if (item.id() == selectedItemID_) {
        input.keywords = TextFormatting::activeKeywords(dataSource_->keywords(item));
        break;
      }
    }
    input.languageMode = dataSource_->languageMode();
  }
  input.automationKeywords = automationKeywords_;
  // The transformed text is passed along only with the original text, not with a translation.
  if (!showingTranslation) input.transformedText = e.transformedText();
  return input;
}

void TranscriptRowViewModel::runFormattingPass() {
  if (visibleCount_ < 1) return;
  FormattingPassInput input = currentPassInput();
  if (lastFormattingPass_ && *lastFormattingPass_ == input) return;
  cancelFormatting();
  // A fresh flag per pass: an older worker keeps its own raised flag, so starting a new pass
  // cannot revive it.
  auto cancel = std::make_shared<std::atomic_bool>(false);
  formattingCancel_ = cancel;
  ++passesStarted_;
  auto log = log_;
  // Captures copies and not the row, so the worker reads no state that the main thread may change.
  auto formatted = QtConcurrent::run([input, cancel, log]() -> std::optional<FormattedText> {
    return TextFormatting::format(
        input, [cancel] { return cancel->load(); },
        [log](const QString& keyword, bool automation) {
          if (automation) {
            log->error("Error building regex for automation keyword: {}", keyword.toStdString());
          } else {
            log->error("Error building regex for keyword: {}", keyword.toStdString());
          }
        });
  });
  onFinished(formatted, this, [this, input, cancel](const std::optional<FormattedText>& result) {
    // The pass may be cancelled after the worker has built its text but before this runs, so the
    // flag is checked again.
    if (cancel->load() || !result) return;
    finishFormattingPass(*result, input);
  });
}

void TranscriptRowViewModel::finishFormattingPass(const FormattedText& text, const FormattingPassInput& input) {
  if (!(formattedText_ == text)) {
    formattedText_ = text;
    emit formattedTextChanged();
    emit displayChanged();
  }
  // Recorded even when the text came out equal, but not for a cancelled pass, so the same input
  // can be tried again.
  lastFormattingPass_ = input;
}

// Cancelling is a request: the worker sees the flag through its own shared copy, which outlives
// the reset here.
void TranscriptRowViewModel::cancelFormatting() {
  if (formattingCancel_) formattingCancel_->store(true);
  formattingCancel_.reset();
}

}  // namespace quorvel

#include "moc_TranscriptRowViewModel.cpp"
