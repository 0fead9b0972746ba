#pragma once

#include "Control/ActivityLogEntry.h"

#include <QPointer>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel {

class ActivityLog;

// Records every answered API request in the activity log ("API GET /api/v1/status → 200").
// Called on the server's threads; the entries are made there and reach the log on the main
// thread in the order they were recorded, in batches at most kBatchInterval apart, so a busy
// server wakes the main thread a few times a second rather than once per request.
class APIRequestActivity : public std::enable_shared_from_this<APIRequestActivity> {
 public:
  static constexpr std::chrono::milliseconds kBatchInterval{50};

  explicit APIRequestActivity(QPointer<ActivityLog> log);

  // Any thread.
  void record(const std::string& method, const std::string& target, int status);

  static ActivityLogEntry makeEntry(const std::string& method, const std::string& target, int status);

 private:
  void flush();

  QPointer<ActivityLog> log_;
  std::mutex mutex_;
  std::vector<ActivityLogEntry> pending_;
  bool flushScheduled_ = false;
};

}  // namespace quorvel
