#pragma once

#include "Model/CommunicationChannel.h"
#include "Transcript/SuspendAwareTimer.h"
#include "Transcript/TranscriptEntry.h"
#include "Transcript/TranscriptEntryDelegate.h"
#include "Transcript/TranscriptEntryService.h"
#include "Transcript/TranscriptLimits.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QUuid>

#include <spdlog/logger.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// The application's one running transcript: the entries of all channels, oldest first.
// Recognised and received text arrives through addOrUpdateEntry; typed and posted text
// through append (whose callers publish the entry themselves). Keeps the entry limit,
// decides keyword matches of finished entries, auto-clears, marks entries seen and
// publishes every added or updated entry on entryUpdated. Main thread only.
class Transcript : public QObject, public TranscriptEntryDelegate {
  Q_OBJECT

 public:
  // The shortest wait between two auto-clear runs, so a zero or negative duration cannot
  // turn the periodic clearing into a busy loop on the main thread.
  static constexpr std::chrono::milliseconds kMinimumAutoClearWait{100};

  // Stores `entries` unchanged: no delegate is set and the entry service is not told.
  explicit Transcript(QList<TranscriptEntryPtr> entries = {}, QObject* parent = nullptr);
  ~Transcript() override;

  const QList<TranscriptEntryPtr>& entries() const { return m_entries; }
  // Replaces the list; observers are told only when the ids differ element by element.
  void setEntries(const QList<TranscriptEntryPtr>& entries);

  TranscriptEntryService& entryService() { return m_entryService; }
  const TranscriptEntryService& entryService() const { return m_entryService; }

  // The owner, held weakly; keyword matching asks it through TranscriptKeywordSource.
  QObject* dataController() const { return m_dataController.data(); }
  void setDataController(QObject* controller);

  // Updates the channel's oldest in-progress entry or appends a new one; publishes it.
  void addOrUpdateEntry(const QDateTime& date, const QString& text, bool inProgress, const QUuid& channelID,
                        TranscriptEntrySource source);
  // Appends at the end after trimming the oldest beyond kTranscriptEntryLimit; publishes nothing.
  void append(const TranscriptEntryPtr& entry);
  // Sends the entry on entryUpdated (for callers of append).
  void publish(const TranscriptEntryPtr& entry);
  // Appends a whole line that was never live (typed or sent by an automation) and publishes
  // it. It is opened and finished at once, as a heard line is, so it gets the completion time
  // auto-clear goes by and the transcript hears that it finished.
  void appendFinished(const TranscriptEntryPtr& entry);

  void clearAllEntries();
  // Removes the entries of these channels; observers hear of it only when something went.
  void clearEntries(const QList<CommunicationChannel>& channels);
  void clearEntries(const QList<QUuid>& channelIDs);
  void markChannelSeen(const QList<QUuid>& channelIDs);
  void markAllSeen();

  // Whether a finished entry's text contains one of its channel's keywords as a whole word.
  bool entryContainsKeyword(const TranscriptEntry& entry);
  // The cached case-insensitive, whole-word pattern of a keyword text; none for an empty text.
  std::optional<QRegularExpression> keywordRegex(const QString& keywordText, bool sensitive = false);

  // Cancels the pending wait; when enabled, clears at once and waits `duration` again.
  void scheduleAutoClear();
  // Removes the finished entries that auto-clear has made due.
  void performAutoClear();
  bool isAutoClearArmed() const { return m_autoClearTimer.isActive(); }

  void entryStateDidChange(TranscriptEntry& entry) override;

  // The wall clock auto-clear compares seen and completion dates with; tests move it.
  void setClock(std::function<QDateTime()> now);

 signals:
  void entriesChanged();
  void dataControllerChanged();
  void autoClearTaskChanged();
  // Every added or updated entry, delivered synchronously on the main thread.
  void entryUpdated(const quorvel::TranscriptEntryPtr& entry);

 private:
  friend class TranscriptEntry;

  // Synchronous report from a held entry, keeping the per-channel index exact.
  void entryInProgressDidChange(TranscriptEntry& entry);
  void hold(const TranscriptEntryPtr& entry);
  void release(TranscriptEntry& entry);
  // Takes an entry out for good: detached from this transcript and from the counts.
  void remove(TranscriptEntry& entry);
  void indexOpenEntry(const TranscriptEntryPtr& entry);
  void unindexOpenEntry(const TranscriptEntry& entry);
  bool holds(const TranscriptEntry& entry) const { return entry.m_holder == this; }
  QDateTime now() const;

  std::shared_ptr<spdlog::logger> m_log;
  QList<TranscriptEntryPtr> m_entries;
  TranscriptEntryService m_entryService;
  QPointer<QObject> m_dataController;
  QHash<QString, QRegularExpression> m_keywordRegexCache;
  SuspendAwareTimer m_autoClearTimer;
  std::function<QDateTime()> m_now;
  std::uint64_t m_nextSerial = 1;
  // Per channel, its held in-progress entries in list order, so an update never scans
  // the whole transcript.
  QHash<QUuid, std::vector<TranscriptEntryPtr>> m_openEntries;
};

}  // namespace quorvel
