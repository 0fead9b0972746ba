/*
 * Cuts a TCP byte stream into OSC packets and frames outgoing ones to match. The first byte fed
 * fixes the kind for good, which encode() then follows. Length-prefixed parsing alternates between
 * header and body, keeping its progress in members so a packet may arrive split anywhere.
 */
#include "Control/OSCStreamFraming.h"

#include <algorithm>

namespace quorvel {

QByteArray OSCStreamFraming::encodeLengthPrefixed(const QByteArray& packet) {
  const auto size = std::uint32_t(packet.size());
  QByteArray out;
  out.reserve(packet.size() + 4);
  out.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
  out.append(packet);
  return out;
}

QByteArray OSCStreamFraming::encode(const QByteArray& packet) const {
  return kind_ == Kind::lengthPrefixed ? encodeLengthPrefixed(packet) : SlipFraming::encode(packet);
}

std::vector<QByteArray> OSCStreamFraming::feed(const char* data, std::size_t size) {
  if (size == 0) return {};
  if (kind_ == Kind::undetermined) kind_ = data[0] == '\0' ? Kind::lengthPrefixed : Kind::slip;
  return kind_ == Kind::slip ? slip_.feed(data, size) : feedLengthPrefixed(data, size);
}

std::vector<QByteArray> OSCStreamFraming::feedLengthPrefixed(const char* data, std::size_t size) {
  std::vector<QByteArray> frames;
  std::size_t i = 0;
  while (i < size) {
    if (remaining_ == 0) {
      // Takes only what the header still lacks: with 3 bytes held and 10 fed, 1 completes it.
      const auto take = std::min<std::size_t>(4 - std::size_t(header_.size()), size - i);
      header_.append(data + i, qsizetype(take));
      i += take;
      if (header_.size() < 4) break;
      const auto* u = reinterpret_cast<const unsigned char*>(header_.constData());
      // Bytes 00 00 01 04 give 260; a length of 0 makes the next bytes a new header.
      remaining_ = (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) | (std::uint32_t(u[2]) << 8) | u[3];
      header_.clear();
      // An oversized body is still counted down, unstored, so the next header is found in place.
      skipping_ = remaining_ > maxFrameSize_;
      if (skipping_) ++dropped_;
      frame_.clear();
      continue;
    }
    const auto take = std::min<std::size_t>(remaining_, size - i);
    if (!skipping_) frame_.append(data + i, qsizetype(take));
    i += take;
    remaining_ -= std::uint32_t(take);
    if (remaining_ == 0 && !skipping_) {
      frames.push_back(frame_);
      frame_.clear();
    }
  }
  return frames;
}

}  // namespace quorvel
