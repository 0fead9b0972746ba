/*
 * Keeps one line's state and passes each change on by up to three routes: a signal at once, a
 * direct call to the holding transcript when the in-progress flag flips, and a queued delegate
 * report for in-progress and seen changes. Setters store the new value before they emit, so
 * listeners read the new state. Text changes and view appearances drive the seen timer, which ends
 * in the same setter as an explicit mark.
 */
#include "Transcript/TranscriptEntry.h"

#include "CommonHelpers/MainThread.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Transcript/Transcript.h"
#include "Transcript/TranscriptEntryDelegate.h"
#include "Transcript/TranscriptEntryRecord.h"
#include "DocumentSchema/MessageEquality.h"

#include <QLocale>
#include <QPointer>

namespace quorvel {

// An entry starts out finished but without a completion date, which is stamped only on a change
// from in progress to finished.
TranscriptEntry::TranscriptEntry(const QUuid& id, TranscriptEntrySource source, const QDateTime& date,
                                 const QString& text, const QUuid& channelID)
    : m_id(id), m_channelID(channelID), m_date(date), m_text(text), m_source(source) {}

TranscriptEntry::~TranscriptEntry() = default;

std::shared_ptr<TranscriptEntry> TranscriptEntry::create(TranscriptEntrySource source, const QDateTime& date,
                                                         const QString& text, const QUuid& channelID) {
  return std::make_shared<TranscriptEntry>(QUuid::createUuid(), source, date, text, channelID);
}

void TranscriptEntry::setDate(const QDateTime& date) {
  Q_ASSERT(isMainThread());
  // QDateTime compares instants: 12:00 at UTC+2 equals 10:00 UTC, so such a change is dropped and
  // the old time zone stays.
  if (m_date == date) return;
  m_date = date;
  emit dateChanged();
}

void TranscriptEntry::setText(const QString& text) {
  Q_ASSERT(isMainThread());
  if (m_text == text) return;
  m_text = text;
  emit textChanged();
  // Restart before the reset: a seen entry whose text changes is left unseen without a
  // running timer until it is shown again, changes again or completes while shown.
  startSeenTimer();
  if (m_hasBeenSeen) setHasBeenSeen(false);
}

void TranscriptEntry::setTriggeredAutomations(const QList<QVAutomation>& automations) {
  if (m_triggeredAutomations == automations) return;
  m_triggeredAutomations = automations;
  emit triggeredAutomationsChanged();
}

// Does not look for duplicates: an automation that fires twice is listed twice.
void TranscriptEntry::appendTriggeredAutomation(const QVAutomation& automation) {
  m_triggeredAutomations.append(automation);
  emit triggeredAutomationsChanged();
}

void TranscriptEntry::setTriggeredAutomationKeywordCount(const QHash<QUuid, std::int64_t>& counts) {
  if (m_triggeredAutomationKeywordCount == counts) return;
  m_triggeredAutomationKeywordCount = counts;
  emit triggeredAutomationKeywordCountChanged();
}

void TranscriptEntry::setLastAutomationText(const QHash<QUuid, QString>& texts) {
  if (m_lastAutomationText == texts) return;
  m_lastAutomationText = texts;
  emit lastAutomationTextChanged();
}

void TranscriptEntry::setTranslatedText(const std::optional<QString>& text) {
  // No text and an empty text are different values here, so going from one to the other emits.
  if (m_translatedText == text) return;
  m_translatedText = text;
  emit translatedTextChanged();
}

void TranscriptEntry::setTransformedText(const std::optional<QString>& text) {
  if (m_transformedText == text) return;
  m_transformedText = text;
  emit transformedTextChanged();
}

// The raw pointer is not owned, so a delegate must be detached before it is destroyed.
void TranscriptEntry::setDelegate(TranscriptEntryDelegate* delegate) {
  m_delegate = delegate;
  emit delegateChanged();
}

void TranscriptEntry::setInProgress(bool inProgress) {
  Q_ASSERT(isMainThread());
  if (m_inProgress == inProgress) return;
  m_inProgress = inProgress;
  // Listeners run before the new completion date is stamped; those that need it wait for
  // completeDateChanged.
  emit inProgressChanged();
  // Must follow the assignment, because the holder reads the flag to decide whether to index or
  // unindex the entry.
  if (m_holder) m_holder->entryInProgressDidChange(*this);
  if (!m_inProgress) {
    // If this makes the entry seen, it queues a report of its own, so the delegate hears twice,
    // both times with the final state.
    if (m_showingCount > 0) markSeen();
    m_completeDate = m_clock->now();
    emit completeDateChanged();
  }
  queueStateReport();
}

void TranscriptEntry::setHasBeenSeen(bool seen) {
  Q_ASSERT(isMainThread());
  if (m_hasBeenSeen == seen) return;
  m_hasBeenSeen = seen;
  emit hasBeenSeenChanged();
  if (m_hasBeenSeen) {
    m_seenDate = m_clock->now();
    emit seenDateChanged();
  }
  queueStateReport();
}

void TranscriptEntry::queueStateReport() {
  // Always a separate task: the delegate sees the entry as it is when the task runs, and
  // a delegate detached in the meantime is not told. The task dies with the entry.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (m_delegate) m_delegate->entryStateDidChange(*this);
      },
      Qt::QueuedConnection);
}

void TranscriptEntry::startSeenTimer() {
  if (m_hasBeenSeen) return;
  if (m_showingCount < 1) return;
  // Replacing the alarm starts the full delay again, so text that keeps changing postpones being
  // seen.
  m_seenAlarm = m_clock->arm(m_seenDelay, [this] {
    Q_ASSERT(isMainThread());
    stopSeenTimer();
    if (!m_hasBeenSeen) setHasBeenSeen(true);
  });
}

void TranscriptEntry::stopSeenTimer() { m_seenAlarm.reset(); }

void TranscriptEntry::didAppear() {
  ++m_showingCount;
  emit showingCountChanged();
  // Only the first view starts the wait. With two views the count goes 1, 2, 1, 0: the timer
  // starts at the first 1, runs on through the changes between and stops at 0.
  if (m_showingCount == 1) startSeenTimer();
}

// Needs an earlier didAppear; a count below zero would keep the next appearance from reaching 1
// and starting the timer.
void TranscriptEntry::didDisappear() {
  --m_showingCount;
  emit showingCountChanged();
  if (m_showingCount == 0) stopSeenTimer();
}

void TranscriptEntry::markSeen() {
  setHasBeenSeen(true);
  // Needed even if the entry was already seen, as the setter then returns early.
  stopSeenTimer();
}

QString TranscriptEntry::description() const {
  Q_ASSERT(isMainThread());
  // Shows local time of day only, so entries from different days can look alike.
  const QString time = QLocale::system().toString(m_date.toLocalTime().time(), QLocale::LongFormat);
  return QStringLiteral("TranscriptEntry\n    Channel: ") + UuidRawValue::toText(m_channelID) +
         QStringLiteral("\n    Date: ") + time + QStringLiteral("\n    Text: ") + m_text +
         QStringLiteral("\n    In Progress: ") + (m_inProgress ? QStringLiteral("true") : QStringLiteral("false"));
}

// An invalid date is exported as the epoch, since toTimestamp counts it as 0 ms.
QVTranscript::Entry TranscriptEntry::exportRecord() const {
  Q_ASSERT(isMainThread());
  QVTranscript::Entry record;
  *record.mutable_date() = TranscriptEntryRecord::toTimestamp(m_date);
  record.mutable_channel_id()->set_string(UuidRawValue::toStdString(m_channelID));
  record.set_text(m_text.toStdString());
  record.set_partial(m_inProgress);
  record.set_source(TranscriptEntryRecord::toEntrySource(m_source));
  return record;
}

}  // namespace quorvel

#include "moc_TranscriptEntry.cpp"
