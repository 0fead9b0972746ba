#pragma once

#include "AudioUtility/AudioInputHandlerPayload.h"

#include <QUuid>

#include <functional>
#include <memory>

namespace quorvel {

// The consumer's end of one capture subscription. Read payloads with
// stream().asyncNext(token) (or waitNext/tryNext on a plain thread) until a
// stop arrives or the stream ends. Destroying the subscription, or cancel(),
// ends it: the producer lets go of the consumer (the hub removes the
// subscriber and stops the device's capture when it was the last).
class AudioSubscription {
 public:
  AudioSubscription(QUuid id, std::shared_ptr<AudioPayloadStream> stream, std::function<void()> onRelease);
  ~AudioSubscription();
  AudioSubscription(const AudioSubscription&) = delete;
  AudioSubscription& operator=(const AudioSubscription&) = delete;

  QUuid id() const { return id_; }
  AudioPayloadStream& stream() { return *stream_; }
  const std::shared_ptr<AudioPayloadStream>& sharedStream() const { return stream_; }

  // Ends the subscription now; a pending asyncNext completes with the end.
  // Idempotent.
  void cancel();

 private:
  QUuid id_;
  std::shared_ptr<AudioPayloadStream> stream_;
  std::function<void()> onRelease_;
};

}  // namespace quorvel
