#pragma once

#include "CommonHelpers/MainThreadClock.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvel::test {

// A main-thread clock moved by the test: its date and its alarms move only when the test moves
// them, so a debounce or a delay is checked at the very millisecond it ends, on any machine.
class ManualMainThreadClock : public MainThreadClock {
 public:
  explicit ManualMainThreadClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC))
      : start_(std::move(start)) {}

  QDateTime now() const override { return start_.addMSecs(elapsed_.count()); }

  std::unique_ptr<Alarm> arm(std::chrono::milliseconds delay, std::function<void()> fire) override {
    auto pending = std::make_shared<Pending>(Pending{elapsed_ + std::max(delay, std::chrono::milliseconds(0)),
                                                     nextOrder_++, std::move(fire)});
    pending_.push_back(pending);
    return std::make_unique<Handle>(pending);
  }

  // Moves time on by `by`. Each alarm due on the way fires at its own time, in the order they
  // are due, and the event loop's queued work is done after each (and before the first).
  void advanceBy(std::chrono::milliseconds by) {
    const auto target = elapsed_ + by;
    QCoreApplication::processEvents();
    while (auto next = nextDue(target)) {
      elapsed_ = next->due;
      next->fired = true;
      next->fire();
      QCoreApplication::processEvents();
    }
    elapsed_ = target;
    QCoreApplication::processEvents();
  }

  std::chrono::milliseconds elapsed() const { return elapsed_; }
  // Alarms armed and neither fired nor cancelled.
  int armedAlarms() const {
    return int(std::count_if(pending_.begin(), pending_.end(), [](const auto& p) { return !p->fired && !p->cancelled; }));
  }

 private:
  struct Pending {
    std::chrono::milliseconds due;
    std::uint64_t order;
    std::function<void()> fire;
    bool cancelled = false;
    bool fired = false;
  };
  class Handle : public Alarm {
   public:
    explicit Handle(std::weak_ptr<Pending> pending) : pending_(std::move(pending)) {}
    ~Handle() override {
      if (auto pending = pending_.lock()) pending->cancelled = true;
    }

   private:
    std::weak_ptr<Pending> pending_;
  };

  std::shared_ptr<Pending> nextDue(std::chrono::milliseconds target) {
    std::erase_if(pending_, [](const auto& p) { return p->cancelled || p->fired; });
    auto earliest = std::min_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
      return a->due != b->due ? a->due < b->due : a->order < b->order;
    });
    if (earliest == pending_.end() || (*earliest)->due > target) return nullptr;
    return *earliest;
  }

  QDateTime start_;
  std::chrono::milliseconds elapsed_{0};
  std::uint64_t nextOrder_ = 0;
  std::vector<std::shared_ptr<Pending>> pending_;
};

}  // namespace quorvel::test
