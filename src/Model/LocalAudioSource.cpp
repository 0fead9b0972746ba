/*
 * Matches the stored input to the device's list by index, taking over its current name and stream.
 */
#include "Model/LocalAudioSource.h"

#include <algorithm>

namespace quorvel {

void LocalAudioSource::refreshChannel() {
  if (!device) {
    // Without a device, an input selection has nothing to refer to.
    channel.reset();
    return;
  }
  if (!channel) return;
  const auto& inputs = device->inputChannels;
  const auto found = std::find_if(inputs.begin(), inputs.end(),
                                  [&](const AudioChannelDescriptor& c) { return c.index == channel->index; });
  if (found == inputs.end()) return;
  if (found->name == channel->name && found->streamIndex == channel->streamIndex) return;
  channel = *found;
}

}  // namespace quorvel
