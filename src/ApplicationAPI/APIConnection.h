#pragma once

namespace quorvel {

// An accepted connection of the local API (plain HTTP, event stream or WebSocket).
class APIConnection {
 public:
  virtual ~APIConnection() = default;
  // Closes the socket from the connection's own strand; may be called from a server thread.
  virtual void close() = 0;
};

}  // namespace quorvel
