// OSC packets as the UDP server receives them, and byte streams as the TCP server receives
// them (SLIP frames, split into reads where the input says). The first byte picks which.
// Whatever decodes must encode and decode again; nothing may crash.
#include "Control/OSCCodec.h"
#include "Control/SlipFraming.h"

#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

void checkPacket(const char* data, std::size_t size) {
  const auto messages = OSCCodec::decodePacket(data, size);
  if (!messages) {
    (void)messages.error();
    return;
  }
  for (const auto& message : *messages) {
    const auto encoded = OSCCodec::encodeMessage(message);
    if (!encoded) continue;  // a decoded address can be one the encoder refuses (white space only)
    const auto again = OSCCodec::decodePacket(*encoded);
    if (!again || again->size() != 1) std::abort();
  }
}

void checkStream(const uint8_t* data, std::size_t size) {
  SlipFraming framing(OSCCodec::kMaxPacketSize);
  std::size_t at = 0;
  while (at < size) {
    // One byte gives the length of the next read (1..64), the rest is the read.
    const std::size_t chunk = std::min<std::size_t>(size - at - 1, (data[at] & 63u) + 1u);
    ++at;
    for (const auto& frame : framing.feed(reinterpret_cast<const char*>(data) + at, chunk)) {
      if (frame.isEmpty() || std::size_t(frame.size()) > OSCCodec::kMaxPacketSize) std::abort();
      checkPacket(frame.constData(), std::size_t(frame.size()));
      // A frame encoded again reads back as itself.
      SlipFraming reader(OSCCodec::kMaxPacketSize);
      const QByteArray framed = SlipFraming::encode(frame);
      const auto frames = reader.feed(framed.constData(), std::size_t(framed.size()));
      if (frames.size() != 1 || frames.front() != frame) std::abort();
    }
    at += chunk;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    checkStream(data + 1, size - 1);
  } else {
    checkPacket(reinterpret_cast<const char*>(data) + 1, size - 1);
  }
  return 0;
}
