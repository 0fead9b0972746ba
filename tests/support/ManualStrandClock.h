#pragma once

#include "NetworkUtility/StrandClock.h"
#include "support/TestSupport.h"

#include <boost/asio/post.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel::test {

// A strand clock moved by the test: time passes only in advance(), which runs each alarm that
// falls due on its strand and returns once it has run. It counts its readings, so a test can
// wait for an actor to read the time (to stamp something it heard) instead of for time.
class ManualStrandClock final : public StrandClock {
 public:
  ManualStrandClock() : state_(std::make_shared<State>()) {}

  BootClock::time_point now() const override {
    std::lock_guard lock(state_->mutex);
    ++state_->reads;
    return state_->now;
  }
  std::unique_ptr<Alarm> arm(const ActorRuntime::Strand& strand, BootClock::time_point at,
                             std::function<void()> fire) override {
    std::lock_guard lock(state_->mutex);
    const auto id = state_->nextId++;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    state_->armed.emplace(id, Armed{strand, at, std::move(fire), cancelled});
    return std::make_unique<ManualAlarm>(state_, id, std::move(cancelled));
  }

  // Moves time on; each alarm due by then runs on its strand (those it arms as well) before this returns.
  void advance(std::chrono::nanoseconds by) {
    BootClock::time_point until;
    {
      std::lock_guard lock(state_->mutex);
      until = state_->now + by;
    }
    for (;;) {
      std::unique_lock lock(state_->mutex);
      auto next = state_->armed.end();
      for (auto it = state_->armed.begin(); it != state_->armed.end(); ++it) {
        if (it->second.at <= until && (next == state_->armed.end() || it->second.at < next->second.at)) next = it;
      }
      if (next == state_->armed.end()) {
        state_->now = until;
        return;
      }
      state_->now = std::max(state_->now, next->second.at);
      Armed due = std::move(next->second);
      state_->armed.erase(next);
      lock.unlock();
      std::promise<void> ran;
      boost::asio::post(due.strand, [&ran, fire = std::move(due.fire), cancelled = due.cancelled] {
        if (!*cancelled) fire();
        ran.set_value();
      });
      ran.get_future().wait();
    }
  }

  // Moves time on without running anything, as for a process that was stopped: what falls due
  // runs late, at the next advance().
  void stall(std::chrono::nanoseconds by) {
    std::lock_guard lock(state_->mutex);
    state_->now += by;
  }

  int reads() const {
    std::lock_guard lock(state_->mutex);
    return state_->reads;
  }

 private:
  struct Armed {
    ActorRuntime::Strand strand;
    BootClock::time_point at;
    std::function<void()> fire;
    std::shared_ptr<std::atomic<bool>> cancelled;
  };
  struct State {
    std::mutex mutex;
    BootClock::time_point now{std::chrono::hours(1)};
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, Armed> armed;
    int reads = 0;
  };
  class ManualAlarm final : public Alarm {
   public:
    ManualAlarm(std::shared_ptr<State> state, std::uint64_t id, std::shared_ptr<std::atomic<bool>> cancelled)
        : state_(std::move(state)), id_(id), cancelled_(std::move(cancelled)) {}
    ~ManualAlarm() override {
      *cancelled_ = true;
      std::lock_guard lock(state_->mutex);
      state_->armed.erase(id_);
    }

   private:
    std::shared_ptr<State> state_;
    std::uint64_t id_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
  };

  std::shared_ptr<State> state_;
};

}  // namespace quorvel::test
