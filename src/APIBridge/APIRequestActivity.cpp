#include "APIBridge/APIRequestActivity.h"

#include "CommonHelpers/MainThread.h"
#include "Control/ActivityLog.h"

#include <QTimer>

namespace quorvel {

APIRequestActivity::APIRequestActivity(QPointer<ActivityLog> log) : log_(std::move(log)) {}

ActivityLogEntry APIRequestActivity::makeEntry(const std::string& method, const std::string& target, int status) {
  return ActivityLogEntry::make(
      ActivityLogEntry::Category::system,
      status < 400 ? ActivityLogEntry::Direction::receive : ActivityLogEntry::Direction::internal,
      QStringLiteral("API %1 %2 \u2192 %3")
          .arg(QString::fromStdString(method), QString::fromStdString(target), QString::number(status)));
}

void APIRequestActivity::record(const std::string& method, const std::string& target, int status) {
  if (log_.isNull()) return;  // no log (any more): nothing to keep
  ActivityLogEntry entry = makeEntry(method, target, status);
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(entry));
    schedule = !flushScheduled_;
    flushScheduled_ = true;
  }
  if (!schedule) return;
  // The first entry of a batch asks the main thread for one flush a moment later, which takes
  // everything recorded until then.
  postToMain(log_.data(), [self = shared_from_this()] {
    QTimer::singleShot(kBatchInterval, self->log_.data(), [self] { self->flush(); });
  });
}

void APIRequestActivity::flush() {
  std::vector<ActivityLogEntry> entries;
  {
    std::lock_guard lock(mutex_);
    entries.swap(pending_);
    flushScheduled_ = false;
  }
  if (!log_) return;
  for (const auto& entry : entries) log_->append(entry);
}

}  // namespace quorvel
