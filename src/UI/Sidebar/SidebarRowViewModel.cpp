/*
 * Keeps the entry counts and the connection, speech and subscriber state that a sidebar row
 * displays. Counts are summed again from the entry service, while the other states are gathered in
 * passes that ask the data source and store its answers as they arrive. Starting updates runs a
 * pass at once, and later ticks begin another only when the previous one has finished. Stopping or
 * restarting raises a generation number, by which answers to an earlier pass are recognised and
 * dropped.
 */
#include "UI/Sidebar/SidebarRowViewModel.h"

#include "UI/Sidebar/SidebarDataSource.h"
#include "UI/Sidebar/SidebarItemRules.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Logging/Logging.h"

#include <memory>

namespace quorvel {

namespace {

// Log text for a state: attempt 3 with the message "timeout" gives "reconnecting, attempt: 3, last
// failure: timeout", and an empty message leaves out the last part.
std::string stateText(const NetworkConnectionState& state) {
  using Kind = NetworkConnectionState::Kind;
  switch (state.kind) {
    // The reason is what the row's tooltip says meanwhile.
    case Kind::reconnecting:
      return "reconnecting, attempt: " + std::to_string(state.attempt) +
             (state.message.isEmpty() ? std::string() : ", last failure: " + state.message.toStdString());
    case Kind::error: return "error: " + state.message.toStdString();
    case Kind::disconnected: return "disconnected";
    case Kind::connecting: return "connecting";
    case Kind::connected: return "connected";
  }
  return "disconnected";
}

}  // namespace

SidebarRowViewModel::SidebarRowViewModel(CommunicationItem item, TranscriptEntryService* entryService, QObject* parent,
                                         Counts counts)
    : QObject(parent), item_(std::move(item)), entryService_(entryService) {
  // Without following, the counts taken below stay as they are until recount is called again.
  if (entryService_ && counts == Counts::followed) followCounts(entryService_, this, [this] { recount(); });
  recount();
}

// Any of the three signals runs the same full recount. The connections end when the context object
// is destroyed, so the callback may use that object freely.
void SidebarRowViewModel::followCounts(TranscriptEntryService* entryService, QObject* context,
                                       const std::function<void()>& recount) {
  for (auto signal : {&TranscriptEntryService::unseenEntryCountsChanged, &TranscriptEntryService::unseenKeywordCountsChanged,
                      &TranscriptEntryService::inProgressCountsChanged}) {
    connect(entryService, signal, context, recount);
  }
}

void SidebarRowViewModel::recount() {
  if (!entryService_) return;
  std::int64_t unseen = 0, keyword = 0, inProgress = 0;
  // A member listed twice counts twice.
  for (const QUuid& id : item_.channelIDs()) {
    // A channel the service has no entry for adds 0.
    unseen += entryService_->unseenEntryCounts().value(id, 0);
    keyword += entryService_->unseenKeywordCounts().value(id, 0);
    inProgress += entryService_->inProgressCounts().value(id, 0);
  }
  assign(unseenEntryCount_, unseen);
  assign(unseenKeywordCount_, keyword);
  assign(inProgressCount_, inProgress);
}

NetworkConnectionState SidebarRowViewModel::groupNetworkState() const {
  using Kind = NetworkConnectionState::Kind;
  // Without this check an empty group would count as connected, because allConnected starts true
  // and no member would clear it.
  if (memberNetworkStates_.isEmpty()) return NetworkConnectionState::disconnected();
  bool allConnected = true, anyConnected = false, anyReconnecting = false;
  for (const NetworkConnectionState& state : memberNetworkStates_) {
    allConnected = allConnected && state.kind == Kind::connected;
    anyConnected = anyConnected || state.kind == Kind::connected;
    anyReconnecting = anyReconnecting || state.kind == Kind::reconnecting;
  }
  if (allConnected) return NetworkConnectionState::connected();
  // One connected member among failed ones shows as connecting, and so does a reconnecting member
  // when none is connected.
  if (anyConnected || anyReconnecting) return NetworkConnectionState::connecting();
  return NetworkConnectionState::disconnected();
}

// A group row shows only the summary of its members: a member's change that leaves the
// summary as it was repaints nothing (thousands of members are asked every pass).
void SidebarRowViewModel::setMemberNetworkStates(QHash<QUuid, NetworkConnectionState> states) {
  // The summary has to be taken before the states are replaced. The new states are stored even
  // when it stays equal and no signal is sent.
  const NetworkConnectionState shownBefore = groupNetworkState();
  memberNetworkStates_ = std::move(states);
  if (groupNetworkState() != shownBefore) emit changed();
}

void SidebarRowViewModel::setNetworkState(const NetworkConnectionState& state) {
  // Compared before the assignment, while the old state is still there, so a repeated answer is
  // not logged at every pass.
  if (state != networkState_) {
    Logging::logger("Sidebar")->debug("Row {} shows network state {}", UuidRawValue::toStdString(item_.id()),
                                      stateText(state));
  }
  assign(networkState_, state);
  bool reconnect = false;
  if (const CommunicationChannel* channel = item_.channel()) {
    // Reads the state assigned just above, so the order matters. Only a network channel that is
    // not connected offers a reconnect; for a group the flag stays false.
    reconnect = std::holds_alternative<NetworkChannelSource>(channel->source) &&
                networkState_.kind != NetworkConnectionState::Kind::connected;
  }
  assign(shouldShowReconnect_, reconnect);
}

void SidebarRowViewModel::startStatusUpdates(SidebarDataSource* source, Ticks ticks) {
  // Ends an earlier run first, so this can be called again with another source; a null source
  // simply leaves updates stopped.
  stopStatusUpdates();
  source_ = source;
  if (!source) return;
  if (const CommunicationGroup* group = item_.group()) {
    // Other groups have no network state to ask for, so they are left without polling and tick
    // does nothing for them.
    if (!SidebarItemRules::isNetworkGroup(*group, source->configuration())) return;
    assign(isNetworkGroup_, true);
  }
  // In the other mode no timer is started here, and further passes depend on outside calls to
  // tick.
  if (ticks == Ticks::own) {
    // The timer is made once and reused, so a restart does not connect tick a second time.
    if (!ownClock_) {
      ownClock_ = std::make_unique<QTimer>();
      ownClock_->setInterval(kStatusInterval);
      connect(ownClock_.get(), &QTimer::timeout, this, &SidebarRowViewModel::tick);
    }
    ownClock_->start();
  }
  polling_ = true;
  runPass();
}

void SidebarRowViewModel::tick() {
  // A tick during a running pass is skipped, not saved up, so a slow answer delays the next pass
  // instead of overlapping it.
  if (polling_ && !passRunning_) runPass();
}

void SidebarRowViewModel::stopStatusUpdates() {
  // Makes every outstanding answer stale. Those callbacks return before finishPass, which is why
  // passRunning_ is cleared here; left set, it would block all ticks after a restart.
  ++generation_;
  if (ownClock_) ownClock_->stop();
  polling_ = false;
  passRunning_ = false;
}

void SidebarRowViewModel::runPass() {
  if (!source_) return;
  passRunning_ = true;
  const quint64 generation = generation_;
  // Answers may arrive after the row is deleted or its updates are stopped. The guarded pointer
  // covers the first and the generation the second, so each callback asks current() before
  // touching the row.
  QPointer<SidebarRowViewModel> self(this);
  auto current = [self, generation] { return self && self->generation_ == generation; };

  if (const CommunicationGroup* group = item_.group()) {
    // States of channels no longer in the group are dropped, while the remaining ones stay in the
    // summary until their new answers come.
    QHash<QUuid, NetworkConnectionState> kept;
    for (auto it = memberNetworkStates_.cbegin(); it != memberNetworkStates_.cend(); ++it) {
      if (group->channels.contains(it.key())) kept.insert(it.key(), it.value());
    }
    setMemberNetworkStates(std::move(kept));
    // Members are asked one after another.
    auto ids = std::make_shared<QList<QUuid>>(group->channels);
    auto next = std::make_shared<std::function<void(int)>>();
    // The step function holds itself only weakly, since a strong reference would form a cycle and
    // never be freed. The waiting callback holds the strong one, which keeps the chain alive
    // between answers.
    std::weak_ptr<std::function<void(int)>> weakNext = next;
    *next = [self, current, ids, weakNext](int i) {
      auto next = weakNext.lock();
      if (!next || !current()) return;
      // Also ends the pass at once for a group without channels.
      if (i >= ids->size()) {
        self->finishPass();
        return;
      }
      const QUuid id = ids->at(i);
      self->source_->networkState(id, [self, current, ids, next, id, i](NetworkConnectionState state) {
        if (!current()) return;
        const auto known = self->memberNetworkStates_.constFind(id);
        if (known == self->memberNetworkStates_.cend() || *known != state) {
          // Changes a copy, so that setMemberNetworkStates can still work out the old summary from
          // the stored states.
          auto states = self->memberNetworkStates_;
          states.insert(id, state);
          self->setMemberNetworkStates(std::move(states));
        }
        (*next)(i + 1);
      });
    };
    (*next)(0);
    return;
  }
  const CommunicationChannel& channel = *item_.channel();
  if (std::holds_alternative<NetworkChannelSource>(channel.source)) {
    source_->networkState(channel.id, [self, current](NetworkConnectionState state) {
      if (!current()) return;
      self->setNetworkState(state);
      self->finishPass();
    });
  } else {
    // A local channel: its speech condition, then, when shared, its subscribers.
    const bool shared = std::get<LocalAudioSource>(channel.source).shareOnNetwork;
    // Copied because the callback below may run later and should not rely on the channel
    // reference.
    const QUuid id = channel.id;
    source_->speechCondition(id, [self, current, shared, id](std::optional<SpeechChannelCondition> condition) {
      if (!current()) return;
      self->assign(self->speechCondition_, condition);
      if (!shared) {
        self->finishPass();
        return;
      }
      // Asked only after the speech answer, so the pass of a shared channel stays open until both
      // have arrived.
      self->source_->consumerCount(id, [self, current](std::int64_t count) {
        if (!current()) return;
        if (count != self->consumerCount_) {
          Logging::logger("Sidebar")->debug("Row {} shows {} subscribers", UuidRawValue::toStdString(self->item_.id()),
                                            count);
        }
        self->assign(self->consumerCount_, count);
        self->finishPass();
      });
    });
  }
}

// Reached only by answers of the current generation, so a late one cannot end a newer pass.
void SidebarRowViewModel::finishPass() { passRunning_ = false; }

}  // namespace quorvel

#include "moc_SidebarRowViewModel.cpp"
