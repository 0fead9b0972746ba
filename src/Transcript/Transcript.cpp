#include "Transcript/Transcript.h"

#include "CommonHelpers/CanonicalText.h"
#include "CommonHelpers/MainThread.h"
#include "Diagnostics/Analytics.h"
#include "Logging/Logging.h"
#include "Logging/Private.h"
#include "Transcript/TranscriptKeywordSource.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

int registerEntryMetaType() {
  return qRegisterMetaType<TranscriptEntryPtr>("quorvel::TranscriptEntryPtr");
}

bool sameIds(const QList<TranscriptEntryPtr>& a, const QList<TranscriptEntryPtr>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const TranscriptEntryPtr& x, const TranscriptEntryPtr& y) {
                      return (x ? x->id() : QUuid()) == (y ? y->id() : QUuid());
                    });
}

// True when `since` lies more than `seconds` before `now` (a NaN duration is never due).
bool isMoreThan(const QDateTime& since, double seconds, const QDateTime& now) {
  return static_cast<double>(since.msecsTo(now)) > seconds * 1000.0;
}

}  // namespace

Transcript::Transcript(QList<TranscriptEntryPtr> entries, QObject* parent)
    : QObject(parent), m_log(Logging::logger("Transcript")) {
  static const int metaTypeId = registerEntryMetaType();
  Q_UNUSED(metaTypeId);
  connect(&m_autoClearTimer, &SuspendAwareTimer::timeout, this, &Transcript::scheduleAutoClear);
  m_entries.reserve(static_cast<qsizetype>(kTranscriptMaximumHeldEntries));
  for (const auto& entry : entries) {
    if (entry) hold(entry);
  }
  m_entries = std::move(entries);
}

Transcript::~Transcript() {
  for (const auto& entry : std::as_const(m_entries)) {
    if (!entry || !holds(*entry)) continue;
    release(*entry);
    if (entry->delegate() == this) entry->setDelegate(nullptr);
  }
}

void Transcript::setEntries(const QList<TranscriptEntryPtr>& entries) {
  Q_ASSERT(isMainThread());
  for (const auto& entry : std::as_const(m_entries)) {
    if (entry && holds(*entry)) release(*entry);
  }
  m_openEntries.clear();
  for (const auto& entry : entries) {
    if (entry && !holds(*entry)) hold(entry);
  }
  const bool changed = !sameIds(m_entries, entries);
  m_entries = entries;
  if (changed) emit entriesChanged();
}

void Transcript::setDataController(QObject* controller) {
  if (m_dataController == controller) return;
  m_dataController = controller;
  emit dataControllerChanged();
}

void Transcript::setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

QDateTime Transcript::now() const { return m_now ? m_now() : QDateTime::currentDateTimeUtc(); }

void Transcript::addOrUpdateEntry(const QDateTime& date, const QString& text, bool inProgress,
                                  const QUuid& channelID, TranscriptEntrySource source) {
  Q_ASSERT(isMainThread());
  if (auto open = m_openEntries.constFind(channelID); open != m_openEntries.cend() && !open->empty()) {
    // The oldest open entry of the channel takes the result; its source stays as it was.
    TranscriptEntryPtr entry = open->front();
    entry->setDate(date);
    entry->setText(text);
    entry->setInProgress(inProgress);
    emit entryUpdated(entry);
    // Every partial result updates the entry: only the one that finishes it is worth an info line.
    m_log->log(inProgress ? spdlog::level::debug : spdlog::level::info, "Updating transcript entry. {}",
               privateValue(*entry));
    return;
  }
  auto entry = TranscriptEntry::create(source, date, text, channelID);
  // Through the setter, so a partial result is handled as a change from finished.
  entry->setInProgress(inProgress);
  append(entry);
  emit entryUpdated(entry);
  m_log->info("Adding transcript entry. {}", privateValue(*entry));
  Analytics::track(QStringLiteral("Transcript Entry Add"));
}

void Transcript::append(const TranscriptEntryPtr& entry) {
  Q_ASSERT(isMainThread());
  if (!entry) return;
  if (holds(*entry)) {
    // Holding one entry twice would show it twice and count it once.
    m_log->warn("Ignoring an entry that is already in the transcript.");
    return;
  }
  const auto count = static_cast<std::size_t>(m_entries.size());
  if (count > kTranscriptEntryLimit) {
    const auto excess = static_cast<qsizetype>(count - kTranscriptEntryLimit);
    for (qsizetype i = 0; i < excess; ++i) remove(*m_entries[i]);
    // Dropping from the front of a QList moves its start; nothing is copied.
    m_entries.remove(0, excess);
  }
  m_entries.append(entry);
  hold(entry);
  entry->setDelegate(this);
  m_entryService.entryAdded(*entry, entryContainsKeyword(*entry));
  emit entriesChanged();
}

void Transcript::publish(const TranscriptEntryPtr& entry) {
  Q_ASSERT(isMainThread());
  if (entry) emit entryUpdated(entry);
}

void Transcript::appendFinished(const TranscriptEntryPtr& entry) {
  Q_ASSERT(isMainThread());
  if (!entry) return;
  entry->setInProgress(true);
  append(entry);
  entry->setInProgress(false);
  publish(entry);
}

void Transcript::clearAllEntries() {
  Q_ASSERT(isMainThread());
  // Removed entries lose their delegate too, so a seen timer or a state report still
  // queued for one of them cannot re-file it after the reset below.
  for (const auto& entry : std::as_const(m_entries)) {
    if (!entry || !holds(*entry)) continue;
    release(*entry);
    entry->setDelegate(nullptr);
  }
  m_openEntries.clear();
  const bool changed = !m_entries.isEmpty();
  m_entries.clear();
  if (changed) emit entriesChanged();
  m_entryService.resetAll();
}

void Transcript::clearEntries(const QList<CommunicationChannel>& channels) {
  QList<QUuid> ids;
  ids.reserve(channels.size());
  for (const auto& channel : channels) ids.append(channel.id);
  clearEntries(ids);
}

void Transcript::clearEntries(const QList<QUuid>& channelIDs) {
  Q_ASSERT(isMainThread());
  const QSet<QUuid> channels(channelIDs.begin(), channelIDs.end());
  const auto before = m_entries.size();
  m_entries.removeIf([&](const TranscriptEntryPtr& entry) {
    if (!channels.contains(entry->channelID())) return false;
    remove(*entry);
    return true;
  });
  if (m_entries.size() != before) emit entriesChanged();
}

void Transcript::markChannelSeen(const QList<QUuid>& channelIDs) {
  Q_ASSERT(isMainThread());
  const QSet<QUuid> channels(channelIDs.begin(), channelIDs.end());
  // A copy: marking can run observers that change the list.
  const auto entries = m_entries;
  for (const auto& entry : entries) {
    if (channels.contains(entry->channelID())) entry->markSeen();
  }
}

void Transcript::markAllSeen() {
  Q_ASSERT(isMainThread());
  const auto entries = m_entries;
  for (const auto& entry : entries) entry->markSeen();
}

bool Transcript::entryContainsKeyword(const TranscriptEntry& entry) {
  if (entry.inProgress()) return false;
  auto* source = qobject_cast<TranscriptKeywordSource*>(m_dataController.data());
  if (!source) return false;
  // Both in NFC, so that a precomposed and a decomposed spelling are one word.
  const QString text = canonicalText(entry.text());
  for (const Keyword& keyword : source->transcriptKeywords(entry.channelID())) {
    const auto pattern = keywordRegex(canonicalText(keyword.text), keyword.isSensitive);
    if (pattern && pattern->match(text).hasMatch()) return true;
  }
  return false;
}

std::optional<QRegularExpression> Transcript::keywordRegex(const QString& keywordText, bool sensitive) {
  if (auto cached = m_keywordRegexCache.constFind(keywordText); cached != m_keywordRegexCache.cend()) {
    return *cached;
  }
  // An empty keyword would match at every word edge.
  if (keywordText.trimmed().isEmpty()) return std::nullopt;
  // "Not next to a word character" on both sides: the same as \b for keywords that start
  // and end with a letter, and still a whole-word rule for ones like "C++" or "#alpha",
  // which \b would never let match before a space.
  QRegularExpression pattern(QStringLiteral("(?<!\\w)") + QRegularExpression::escape(keywordText) +
                                 QStringLiteral("(?!\\w)"),
                             QRegularExpression::CaseInsensitiveOption |
                                 QRegularExpression::UseUnicodePropertiesOption);
  if (!pattern.isValid()) {
    if (sensitive) {
      m_log->error("Error building regex for keyword: {}", privateValue(keywordText));
    } else {
      m_log->error("Error building regex for keyword: {}", keywordText.toStdString());
    }
    return std::nullopt;
  }
  pattern.optimize();
  m_keywordRegexCache.insert(keywordText, pattern);
  return pattern;
}

void Transcript::scheduleAutoClear() {
  Q_ASSERT(isMainThread());
  const bool wasArmed = m_autoClearTimer.isActive();
  m_autoClearTimer.stop();
  const AutoClearOptions options = m_entryService.autoClearOptions();
  if (!options.enabled) {
    if (wasArmed) emit autoClearTaskChanged();
    return;
  }
  performAutoClear();
  const double minimum = std::chrono::duration<double>(kMinimumAutoClearWait).count();
  const double wait = std::isfinite(options.duration) ? std::max(options.duration, minimum) : minimum;
  m_autoClearTimer.start(wait);
  emit autoClearTaskChanged();
}

void Transcript::performAutoClear() {
  Q_ASSERT(isMainThread());
  const AutoClearOptions options = m_entryService.autoClearOptions();
  if (!options.enabled) return;
  const QDateTime current = now();
  const auto before = m_entries.size();
  m_entries.removeIf([&](const TranscriptEntryPtr& entry) {
    if (entry->inProgress()) return false;
    const bool due = (entry->seenDate() && isMoreThan(*entry->seenDate(), options.duration, current)) ||
                     (!options.onlyIfRead && entry->completeDate() &&
                      isMoreThan(*entry->completeDate(), options.duration, current));
    if (!due) return false;
    remove(*entry);
    return true;
  });
  if (m_entries.size() != before) emit entriesChanged();
}

void Transcript::entryStateDidChange(TranscriptEntry& entry) {
  Q_ASSERT(isMainThread());
  // A report from an entry that has left the transcript must not bring its counts back.
  if (!holds(entry)) return;
  m_entryService.entryAdded(entry, entryContainsKeyword(entry));
}

void Transcript::entryInProgressDidChange(TranscriptEntry& entry) {
  if (!holds(entry)) return;
  if (entry.inProgress()) {
    // The list holds the entry; find its shared handle there only in this rare case
    // (an entry set back to in progress by hand).
    for (const auto& held : std::as_const(m_entries)) {
      if (held.get() == &entry) {
        indexOpenEntry(held);
        break;
      }
    }
  } else {
    unindexOpenEntry(entry);
  }
}

void Transcript::hold(const TranscriptEntryPtr& entry) {
  entry->m_holder = this;
  entry->m_holderSerial = m_nextSerial++;
  if (entry->inProgress()) indexOpenEntry(entry);
}

void Transcript::release(TranscriptEntry& entry) {
  if (entry.inProgress()) unindexOpenEntry(entry);
  entry.m_holder = nullptr;
}

void Transcript::remove(TranscriptEntry& entry) {
  release(entry);
  entry.setDelegate(nullptr);
  m_entryService.entryRemoved(entry);
}

void Transcript::indexOpenEntry(const TranscriptEntryPtr& entry) {
  auto& open = m_openEntries[entry->channelID()];
  const auto serial = entry->m_holderSerial;
  auto at = std::lower_bound(open.begin(), open.end(), serial,
                             [](const TranscriptEntryPtr& e, std::uint64_t s) { return e->m_holderSerial < s; });
  if (at != open.end() && at->get() == entry.get()) return;
  open.insert(at, entry);
}

void Transcript::unindexOpenEntry(const TranscriptEntry& entry) {
  auto found = m_openEntries.find(entry.channelID());
  if (found == m_openEntries.end()) return;
  auto& open = *found;
  open.erase(std::remove_if(open.begin(), open.end(),
                            [&](const TranscriptEntryPtr& e) { return e.get() == &entry; }),
             open.end());
  if (open.empty()) m_openEntries.erase(found);
}

}  // namespace quorvel

#include "moc_Transcript.cpp"
