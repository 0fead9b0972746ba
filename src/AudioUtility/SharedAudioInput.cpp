/*
 * Ties one consumer to the capture hub: a successful start records the subscriber's id in the
 * shared state, and stop(), which the destructor also runs, passes that id to the hub for removal.
 */
#include "AudioUtility/SharedAudioInput.h"

namespace quorvel {

SharedAudioInput::SharedAudioInput(QString deviceIdentifier, std::int64_t channelIndex)
    : SharedAudioInput(std::move(deviceIdentifier), channelIndex, AudioCaptureHub::shared()) {}

SharedAudioInput::SharedAudioInput(QString deviceIdentifier, std::int64_t channelIndex,
                                   std::shared_ptr<AudioCaptureHub> hub)
    : deviceIdentifier_(std::move(deviceIdentifier)), channelIndex_(channelIndex), hub_(std::move(hub)) {}

SharedAudioInput::~SharedAudioInput() {
  stop();
}

SharedAudioInput::StartResult SharedAudioInput::startAndWait(int bitDepth, bool isFloat, const AudioFormat& format) {
  auto result = hub_->startStreamAndWait(deviceIdentifier_, channelIndex_, bitDepth, isFloat, format);
  // A failed start records nothing, so it gives stop() no id to remove.
  if (result) state_->recordSubscriber((*result)->id());
  return result;
}

void SharedAudioInput::stop() {
  // A removal that finds the subscriber gone already changes nothing.
  if (auto id = state_->subscriberID()) hub_->removeSubscriber(*id, deviceIdentifier_);
}

}  // namespace quorvel
