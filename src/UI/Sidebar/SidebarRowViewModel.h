#pragma once

#include "Data/SpeechChannelCondition.h"
#include "Model/CommunicationItem.h"
#include "Transcript/TranscriptEntryService.h"
#include "UI/Sidebar/NetworkConnectionState.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class SidebarDataSource;

// The live state behind one sidebar row: unseen, keyword and in-progress counts of the
// item's channels (following the entry service), and the polled network state of a network
// channel or of a network group's members, a shared channel's subscriber count, and a local
// channel's speech condition (reconnecting, waiting for its device, failed). Describes
// its item as it was when made. Main thread only.
class SidebarRowViewModel : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kStatusInterval{2000};

  // Who keeps the counts current: the row itself, following the entry service, or its owner
  // calling recount(). A sidebar of thousands of rows follows the service once for all.
  enum class Counts { followed, recountedByOwner };

  SidebarRowViewModel(CommunicationItem item, TranscriptEntryService* entryService, QObject* parent = nullptr,
                      Counts counts = Counts::followed);

  const QUuid& id() const { return id_; }
  const CommunicationItem& item() const { return item_; }
  bool shouldShowReconnect() const { return shouldShowReconnect_; }
  bool isNetworkGroup() const { return isNetworkGroup_; }
  std::int64_t unseenEntryCount() const { return unseenEntryCount_; }
  std::int64_t unseenKeywordCount() const { return unseenKeywordCount_; }
  std::int64_t inProgressCount() const { return inProgressCount_; }
  const QHash<QUuid, NetworkConnectionState>& memberNetworkStates() const { return memberNetworkStates_; }
  const NetworkConnectionState& networkState() const { return networkState_; }
  std::int64_t consumerCount() const { return consumerCount_; }
  // A local channel's speech when it is not simply running.
  const std::optional<SpeechChannelCondition>& speechCondition() const { return speechCondition_; }
  // Connected when every member is, connecting when some are or any reconnects, else disconnected.
  NetworkConnectionState groupNetworkState() const;
  bool isPolling() const { return polling_; }
  // Takes the item's counts from the entry service again.
  void recount();
  // Runs `recount` in `context` whenever any of the counts rows show changes in `entryService`.
  static void followCounts(TranscriptEntryService* entryService, QObject* context, const std::function<void()>& recount);

  // Who drives the status passes: the row's own timer, or its owner calling tick(). Rows of one
  // sidebar share one clock: a timer per row would make each timer start cost as much as
  // there are rows.
  enum class Ticks { own, byOwner };

  // Starts (again) the status polling for the item; a group that is no network group gets none.
  // A pass runs now and then at every tick (every kStatusInterval) that finds none running.
  // Only a change of what the row shows emits changed().
  void startStatusUpdates(SidebarDataSource* source, Ticks ticks = Ticks::own);
  // One tick of the status clock: a pass, unless one is still running or the row is not polling.
  void tick();
  void stopStatusUpdates();

 signals:
  void changed();

 private:
  void runPass();
  void finishPass();
  void setNetworkState(const NetworkConnectionState& state);
  void setMemberNetworkStates(QHash<QUuid, NetworkConnectionState> states);
  template <class T>
  void assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    emit changed();
  }

  QUuid id_ = QUuid::createUuid();
  CommunicationItem item_;
  QPointer<TranscriptEntryService> entryService_;
  QPointer<SidebarDataSource> source_;
  bool shouldShowReconnect_ = false;
  bool isNetworkGroup_ = false;
  std::int64_t unseenEntryCount_ = 0;
  std::int64_t unseenKeywordCount_ = 0;
  std::int64_t inProgressCount_ = 0;
  QHash<QUuid, NetworkConnectionState> memberNetworkStates_;
  NetworkConnectionState networkState_;
  std::int64_t consumerCount_ = 0;
  std::optional<SpeechChannelCondition> speechCondition_;
  std::unique_ptr<QTimer> ownClock_;  // only for a row that ticks by itself
  bool polling_ = false;
  bool passRunning_ = false;
  quint64 generation_ = 0;
};

}  // namespace quorvel
