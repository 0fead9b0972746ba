#pragma once

#include "CommonHelpers/ClockTimer.h"
#include "CommonHelpers/MainThreadClock.h"
#include "DocumentSchema/DocumentTypes.h"
#include "UI/Transcript/FormattedText.h"
#include "UI/Transcript/TextFormatting.h"
#include "UI/Transcript/TranscriptDataSource.h"
#include "UI/Transcript/ViewableEntry.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <spdlog/logger.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// Everything one transcript row shows, mirrored from its live entry: the formatted text,
// the channel, the time label, in-progress and seen state, the translation toggle and the
// automations the entry triggered. Formats only while on screen (delayed 16 ms, bursts
// merged), refreshes its time label only when it can change. Main thread only; the text
// itself is built on a worker thread.
class TranscriptRowViewModel : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kUpdateDelay{16};

  // The parts of the entry the row mirrors.
  struct EntrySnapshot {
    QString text;
    std::optional<QString> translatedText;
    std::optional<QString> transformedText;
    QList<QVAutomation> triggeredAutomations;
    bool inProgress = false;
    bool hasBeenSeen = false;
    explicit EntrySnapshot(const TranscriptEntry& entry);
    friend bool operator==(const EntrySnapshot& a, const EntrySnapshot& b);
  };

  TranscriptRowViewModel(TranscriptDataSource* dataSource, ViewableEntry viewableEntry, QUuid selectedItemID,
                         QObject* parent = nullptr);
  ~TranscriptRowViewModel() override;

  const QUuid& id() const { return id_; }
  const QUuid& selectedItemID() const { return selectedItemID_; }
  const ViewableEntry& viewableEntry() const { return viewableEntry_; }
  const TranscriptEntry& entry() const { return *viewableEntry_.entry; }

  const FormattedText& formattedText() const { return formattedText_; }
  const CommunicationChannel& resolvedChannel() const { return resolvedChannel_; }
  const QString& formattedTime() const { return formattedTime_; }
  bool showTranslatedText() const { return showTranslatedText_; }
  bool translationAvailable() const { return translationAvailable_; }
  bool isInProgress() const { return isInProgress_; }
  bool hasBeenSeen() const { return hasBeenSeen_; }
  const QList<QVAutomation>& triggeredAutomations() const { return triggeredAutomations_; }
  const QString& automationDescription() const { return automationDescription_; }
  const QStringList& automationKeywords() const { return automationKeywords_; }
  int visibleCount() const { return visibleCount_; }
  bool pendingUpdate() const { return pendingUpdate_; }
  bool needsUpdateWhenVisible() const { return needsUpdateWhenVisible_; }
  const std::optional<FormattingPassInput>& lastFormattingPass() const { return lastFormattingPass_; }
  bool isTimeLabelArmed() const { return timeTimer_.isActive(); }
  // Passes started so far (each is one worker task).
  int formattingPassesStarted() const { return passesStarted_; }

  // The clock of the time label and the update delay; it outlives the row.
  void setClock(MainThreadClock& clock);

  void didAppear();
  void didDisappear();
  void toggleTranslation();

  // Names of the automations, one per line.
  static QString describeAutomations(const QList<QVAutomation>& automations);
  // Keywords of the enabled message-triggered automations, each once, in first-seen order.
  static QStringList messageKeywords(const QList<QVAutomation>& automations);

  // Asks for a formatting pass (merged, delayed, only while visible).
  void scheduleUpdate();
  void updateTimeLabel(bool force);
  void updateDelayPassed();
  // Builds the pass input from the entry and the source now.
  FormattingPassInput currentPassInput() const;

 signals:
  // Any value the row draws changed.
  void displayChanged();
  void formattedTextChanged();
  void resolvedChannelChanged();
  void formattedTimeChanged();
  void hasBeenSeenChanged();
  void isInProgressChanged();

 private:
  void resolveChannel();
  void applyEntrySnapshot(const EntrySnapshot& snapshot);
  void queueSnapshot();
  void queueConfigurationValue();
  void runFormattingPass();
  void finishFormattingPass(const FormattedText& text, const FormattingPassInput& input);
  void cancelFormatting();
  void setHasBeenSeen(bool seen);
  void setIsInProgress(bool inProgress);
  void setFormattedTime(const QString& time);
  void setTriggeredAutomations(const QList<QVAutomation>& automations);

  std::shared_ptr<spdlog::logger> log_;
  QUuid id_;
  QPointer<TranscriptDataSource> dataSource_;
  QUuid selectedItemID_;
  ViewableEntry viewableEntry_;
  FormattedText formattedText_;
  CommunicationChannel resolvedChannel_;
  std::optional<FormattingPassInput> lastFormattingPass_;
  QString formattedTime_;
  bool showTranslatedText_ = true;
  bool translationAvailable_ = false;
  bool isInProgress_ = false;
  bool hasBeenSeen_ = false;
  QList<QVAutomation> triggeredAutomations_;
  QString automationDescription_;
  QStringList automationKeywords_;
  int visibleCount_ = 0;
  bool pendingUpdate_ = false;
  bool needsUpdateWhenVisible_ = false;
  std::optional<EntrySnapshot> entrySnapshot_;
  bool snapshotQueued_ = false;
  bool configurationQueued_ = false;
  MainThreadClock* clock_ = &MainThreadClock::system();
  ClockTimer updateTimer_{[this] { updateDelayPassed(); }};
  ClockTimer timeTimer_{[this] { updateTimeLabel(false); }};
  std::shared_ptr<std::atomic_bool> formattingCancel_;
  int passesStarted_ = 0;
  QList<QMetaObject::Connection> observations_;
};

}  // namespace quorvel
