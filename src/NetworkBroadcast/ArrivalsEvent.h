#pragma once

namespace quorvel {

// What a tag on the sharing server's arrivals queue points at: an operation of a call taken
// on the arrivals thread (a call's arrival, or a one-shot call's answer) has completed.
class ArrivalsEvent {
 public:
  // On the arrivals thread; `ok` false when the operation failed (the server is stopping,
  // or the caller went away).
  virtual void completed(bool ok) = 0;

 protected:
  ~ArrivalsEvent() = default;
};

}  // namespace quorvel
