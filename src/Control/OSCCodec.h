#pragma once

#include "Control/OSCMessage.h"
#include "Control/OSCError.h"

#include <QByteArray>

#include <cstddef>
#include <tl/expected.hpp>
#include <vector>

namespace quorvel {

// OSC 1.0 binary packets (with the T, F, I and N tags) to and from OSCMessage values.
// Decoding checks every length and padding; anything malformed is an error with a readable
// reason, never a crash. Types without an argument kind of their own (64-bit integers, doubles,
// characters, time tags, MIDI, RGBA colours, arrays) arrive as string arguments with their text.
namespace OSCCodec {

inline constexpr std::size_t kMaxPacketSize = 65536;
inline constexpr int kMaxBundleDepth = 8;
inline constexpr std::size_t kMaxMessagesPerPacket = 512;

// A message or a bundle; a bundle's messages come in bundle order and its time tag is ignored.
tl::expected<std::vector<OSCMessage>, OSCError> decodePacket(const char* data, std::size_t size);
inline tl::expected<std::vector<OSCMessage>, OSCError> decodePacket(const QByteArray& bytes) {
  return decodePacket(bytes.constData(), std::size_t(bytes.size()));
}

// The address is trimmed of white space at both ends first.
tl::expected<QByteArray, OSCError> encodeMessage(const OSCMessage& message);

}  // namespace OSCCodec
}  // namespace quorvel
