#pragma once

#include "CommonHelpers/BoundedStream.h"
#include "Platform/Audio/AudioPcmBuffer.h"

#include <variant>

namespace quorvel {

// The consumer is to stop consuming (its device went away or its channel does
// not exist on the device).
struct AudioInputStop {
  bool operator==(const AudioInputStop&) const = default;
};

// What a capture consumer receives: one buffer (for hub subscribers already in
// the consumer's format and holding only its channel) or a stop.
using AudioInputHandlerPayload = std::variant<AudioPcmBuffer, AudioInputStop>;

// A consumer's stream of payloads; the end of the stream follows a stop.
using AudioPayloadStream = BoundedStream<AudioInputHandlerPayload>;

}  // namespace quorvel
