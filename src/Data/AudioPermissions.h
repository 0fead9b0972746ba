#pragma once

#include <functional>

namespace quorvel {

// The system's microphone and speech-recognition permissions, as platform numbers
// (see AccessStatus.h for their meaning).
class AudioPermissions {
 public:
  virtual ~AudioPermissions() = default;

  virtual int inputAuthorization() const = 0;
  virtual int speechAuthorization() const = 0;
  // The answer may arrive later; it is delivered on the main thread.
  virtual void requestInputAccess(std::function<void(bool granted)> done) = 0;
  virtual void requestSpeechAccess(std::function<void(int status)> done) = 0;
};

}  // namespace quorvel
