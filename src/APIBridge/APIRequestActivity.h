#pragma once

#include "Control/ActivityLogEntry.h"

#include <QPointer>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel {

class ActivityLog;

// Records every answered API request in the activity log ("API GET /api/v1/status → 200").
// Called on the server's threads; the entries are made there and reach the log on the main
// thread in the order they were recorded, many at a time under load, so a busy server wakes
// the main thread once per batch rather than once per request.
class APIRequestActivity : public std::enable_shared_from_this<APIRequestActivity> {
 public:
  explicit APIRequestActivity(QPointer<ActivityLog> log);

  // Any thread.
  void record(const std::string& method, const std::string& target, int status);

  static ActivityLogEntry makeEntry(const std::string& method, const std::string& target, int status);

 private:
  void flush();

  QPointer<ActivityLog> log_;
  std::mutex mutex_;
  std::vector<ActivityLogEntry> pending_;
};

}  // namespace quorvel
