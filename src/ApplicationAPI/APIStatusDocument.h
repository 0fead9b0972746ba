#pragma once

#include "ApplicationAPI/APIDataSource.h"
#include "ApplicationAPI/HTTPResponse.h"

#include <chrono>
#include <optional>
#include <string>

namespace quorvel {

// The status answer as last published: its record without the uptime, encoded once, so that a
// status request joins a few strings instead of building and encoding a record each time.
// Immutable, so any thread may use it.
class APIStatusDocument {
 public:
  using Clock = std::chrono::system_clock;

  // `status` is the status record, whose uptime is left aside; `started` is when the uptime began.
  APIStatusDocument(APIStatus status, Clock::time_point started);

  // Seconds since the start, to the millisecond.
  double uptime(Clock::time_point now = Clock::now()) const;
  // The status record with its uptime at `now`.
  APIStatus record(Clock::time_point now = Clock::now()) const;
  // The 200 answer, byte for byte the envelope HTTPResponse::json makes of record(now).
  HTTPResponse response(Clock::time_point now = Clock::now()) const;

  // The uptime as the JSON encoder writes it; none where that text would not be plain fixed
  // notation (then the answer is made the long way).
  static std::optional<std::string> uptimeText(double seconds);

 private:
  APIStatus status_;
  Clock::time_point started_;
  // The encoded envelope up to the record's uptime; none when the record cannot be encoded
  // (then each answer is made the long way).
  std::optional<std::string> head_;
};

}  // namespace quorvel
