#pragma once

#include "Model/LocalAudioSource.h"
#include "Model/NetworkChannelSource.h"

#include <variant>

namespace quorvel {

// Where a channel's text comes from: an input on this machine, or another machine's channel.
using ChannelSource = std::variant<LocalAudioSource, NetworkChannelSource>;

}  // namespace quorvel
