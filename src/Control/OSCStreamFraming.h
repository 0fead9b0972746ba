#pragma once

#include "Control/SlipFraming.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

// OSC packets on one TCP connection, in the framing its peer chose: SLIP (OSC 1.1) or a 4-byte
// big-endian length before each packet (OSC 1.0). The peer's first byte tells them apart: a
// length prefix starts with a zero byte (no packet comes near 16 MB), while a SLIP stream starts
// with END or with the packet itself ('/' or '#').
class OSCStreamFraming {
 public:
  enum class Kind { undetermined, slip, lengthPrefixed };

  static QByteArray encodeLengthPrefixed(const QByteArray& packet);

  explicit OSCStreamFraming(std::size_t maxFrameSize) : maxFrameSize_(maxFrameSize), slip_(maxFrameSize) {}

  // Feeds received bytes; returns the packets completed by them. Empty packets are skipped; one
  // longer than the limit is skipped whole and counted.
  std::vector<QByteArray> feed(const char* data, std::size_t size);
  // The packet framed as the peer frames its own (SLIP until it has sent anything).
  QByteArray encode(const QByteArray& packet) const;

  Kind kind() const { return kind_; }
  std::size_t droppedFrames() const { return kind_ == Kind::slip ? slip_.droppedFrames() : dropped_; }

 private:
  std::vector<QByteArray> feedLengthPrefixed(const char* data, std::size_t size);

  std::size_t maxFrameSize_;
  Kind kind_ = Kind::undetermined;
  SlipFraming slip_;
  QByteArray header_;
  std::uint32_t remaining_ = 0;
  bool skipping_ = false;
  QByteArray frame_;
  std::size_t dropped_ = 0;
};

}  // namespace quorvel
