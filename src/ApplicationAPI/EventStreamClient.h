#pragma once

#include <memory>
#include <string>

namespace quorvel {

// An open event stream (a WebSocket or a Server-Sent-Events connection) as the stream
// managers see it. Called only on the server's event-loop threads.
class EventStreamClient {
 public:
  virtual ~EventStreamClient() = default;
  // Queues one message (a text frame, or a chunk of the event stream) and returns at once.
  virtual void send(std::shared_ptr<const std::string> text) = 0;
};

}  // namespace quorvel
