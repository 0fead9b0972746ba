#include "APIBridge/APIRequestActivity.h"

#include "CommonHelpers/MainThread.h"
#include "Control/ActivityLog.h"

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
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = pending_.empty();
    pending_.push_back(std::move(entry));
  }
  // One main-thread call takes everything recorded until it runs.
  if (first) postToMain(log_.data(), [self = shared_from_this()] { self->flush(); });
}

void APIRequestActivity::flush() {
  std::vector<ActivityLogEntry> entries;
  {
    std::lock_guard lock(mutex_);
    entries.swap(pending_);
  }
  if (!log_) return;
  for (const auto& entry : entries) log_->append(entry);
}

}  // namespace quorvel
