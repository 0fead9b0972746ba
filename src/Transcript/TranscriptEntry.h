#pragma once

#include "CommonHelpers/MainThreadClock.h"
#include "DocumentSchema/DocumentTypes.h"
#include "Transcript/TranscriptEntrySource.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace quorvel {

class Transcript;
class TranscriptEntryDelegate;

// One utterance, typed line or posted text of one channel. Created once, then changed in
// place: partial results replace its text and date, the final result completes it, it
// becomes seen after being on screen long enough and unseen again when its text changes.
// Main thread only. Every changeable field has a change signal that fires only when the
// value actually changes (delegate and showing count: on every assignment).
class TranscriptEntry : public QObject {
  Q_OBJECT

 public:
  // How long an entry must stay on screen, unchanged, before it counts as seen.
  static constexpr std::chrono::milliseconds kSeenDelay{500};

  TranscriptEntry(const QUuid& id, TranscriptEntrySource source, const QDateTime& date,
                  const QString& text, const QUuid& channelID);
  ~TranscriptEntry() override;

  // A new, finished, unseen entry with a fresh random id.
  static std::shared_ptr<TranscriptEntry> create(TranscriptEntrySource source, const QDateTime& date,
                                                 const QString& text, const QUuid& channelID);

  const QUuid& id() const { return m_id; }
  TranscriptEntrySource source() const { return m_source; }
  const QUuid& channelID() const { return m_channelID; }

  const QDateTime& date() const { return m_date; }
  void setDate(const QDateTime& date);

  const QString& text() const { return m_text; }
  // A different text restarts the seen timer of a shown entry and makes a seen entry unseen.
  void setText(const QString& text);

  // Automations this entry has triggered, in firing order, kept in their stored form.
  const QList<QVAutomation>& triggeredAutomations() const { return m_triggeredAutomations; }
  void setTriggeredAutomations(const QList<QVAutomation>& automations);
  void appendTriggeredAutomation(const QVAutomation& automation);

  // Per automation id: keyword matches already acted on, and the text last examined.
  const QHash<QUuid, std::int64_t>& triggeredAutomationKeywordCount() const {
    return m_triggeredAutomationKeywordCount;
  }
  void setTriggeredAutomationKeywordCount(const QHash<QUuid, std::int64_t>& counts);
  const QHash<QUuid, QString>& lastAutomationText() const { return m_lastAutomationText; }
  void setLastAutomationText(const QHash<QUuid, QString>& texts);

  const std::optional<QString>& translatedText() const { return m_translatedText; }
  void setTranslatedText(const std::optional<QString>& text);
  const std::optional<QString>& transformedText() const { return m_transformedText; }
  void setTransformedText(const std::optional<QString>& text);

  TranscriptEntryDelegate* delegate() const { return m_delegate; }
  void setDelegate(TranscriptEntryDelegate* delegate);

  const std::optional<QDateTime>& completeDate() const { return m_completeDate; }
  const std::optional<QDateTime>& seenDate() const { return m_seenDate; }

  bool inProgress() const { return m_inProgress; }
  // Finishing while shown marks the entry seen; finishing stamps completeDate. Any change
  // is reported to the delegate in a separately queued main-thread task.
  void setInProgress(bool inProgress);

  bool hasBeenSeen() const { return m_hasBeenSeen; }
  // Becoming seen stamps seenDate. Any change is reported to the delegate (queued).
  void setHasBeenSeen(bool seen);

  int showingCount() const { return m_showingCount; }
  bool isSeenTimerRunning() const { return m_seenAlarm != nullptr; }

  // Tests shorten the on-screen delay; the application keeps kSeenDelay.
  std::chrono::milliseconds seenDelay() const { return m_seenDelay; }
  void setSeenDelay(std::chrono::milliseconds delay) { m_seenDelay = delay; }
  // The clock of the seen timer and of the seen and complete dates; it outlives the entry.
  void setClock(MainThreadClock& clock) { m_clock = &clock; }

  // (Re)starts the seen timer when the entry is unseen and shown.
  void startSeenTimer();
  // A view starts / stops showing the entry; views call them in pairs.
  void didAppear();
  void didDisappear();
  // Seen at once; the timer stops.
  void markSeen();

  // Multi-line text for logs (holds transcript text: log it only as private).
  QString description() const;

  // The entry as QVTranscript.Entry, for sharing and the JSON export: date, channel id,
  // text, partial = in progress, source. Nothing else of the entry leaves the machine.
  QVTranscript::Entry exportRecord() const;

 signals:
  void dateChanged();
  void textChanged();
  void triggeredAutomationsChanged();
  void triggeredAutomationKeywordCountChanged();
  void lastAutomationTextChanged();
  void translatedTextChanged();
  void transformedTextChanged();
  void delegateChanged();
  void completeDateChanged();
  void seenDateChanged();
  void inProgressChanged();
  void hasBeenSeenChanged();
  void showingCountChanged();

 private:
  friend class Transcript;

  void stopSeenTimer();
  void queueStateReport();

  QUuid m_id;
  QUuid m_channelID;
  QDateTime m_date;
  QString m_text;
  QList<QVAutomation> m_triggeredAutomations;
  QHash<QUuid, std::int64_t> m_triggeredAutomationKeywordCount;
  QHash<QUuid, QString> m_lastAutomationText;
  std::optional<QString> m_translatedText;
  std::optional<QString> m_transformedText;
  std::optional<QDateTime> m_completeDate;
  std::optional<QDateTime> m_seenDate;
  TranscriptEntryDelegate* m_delegate = nullptr;
  MainThreadClock* m_clock = &MainThreadClock::system();
  // The seen timer, armed while it runs; it belongs to the entry, so it never fires after it.
  std::unique_ptr<MainThreadClock::Alarm> m_seenAlarm;
  std::chrono::milliseconds m_seenDelay = kSeenDelay;
  int m_showingCount = 0;
  TranscriptEntrySource m_source;
  bool m_inProgress = false;
  bool m_hasBeenSeen = false;

  // Kept by the transcript that holds the entry: its position in the list order and the
  // holder to tell synchronously when the in-progress flag changes, so the transcript's
  // per-channel index of open entries is exact between the queued delegate reports.
  Transcript* m_holder = nullptr;
  std::uint64_t m_holderSerial = 0;
};

using TranscriptEntryPtr = std::shared_ptr<TranscriptEntry>;

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::TranscriptEntryPtr)
