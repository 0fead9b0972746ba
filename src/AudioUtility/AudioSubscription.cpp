/*
 * Ties a stream to a release callback: cancelling or destroying the subscription finishes the
 * stream, then runs the callback.
 */
#include "AudioUtility/AudioSubscription.h"

namespace quorvel {

AudioSubscription::AudioSubscription(QUuid id, std::shared_ptr<AudioPayloadStream> stream,
                                     std::function<void()> onRelease)
    : id_(id), stream_(std::move(stream)), onRelease_(std::move(onRelease)) {}

AudioSubscription::~AudioSubscription() {
  cancel();
}

void AudioSubscription::cancel() {
  if (stream_) stream_->finish();
  // Emptied before the call, so a repeated cancel cannot release twice.
  if (auto release = std::exchange(onRelease_, nullptr)) release();
}

}  // namespace quorvel
