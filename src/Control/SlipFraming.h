#pragma once

#include <QByteArray>

#include <cstddef>
#include <vector>

namespace quorvel {

// OSC 1.1 stream framing for TCP: SLIP with an END byte before and after each packet.
class SlipFraming {
 public:
  static QByteArray encode(const QByteArray& packet);

  explicit SlipFraming(std::size_t maxFrameSize) : maxFrameSize_(maxFrameSize) {}

  // Feeds received bytes; returns the frames completed by them. Empty frames are skipped; a frame
  // that grows past the limit is dropped up to its END and counted.
  std::vector<QByteArray> feed(const char* data, std::size_t size);
  std::size_t droppedFrames() const { return dropped_; }

 private:
  std::size_t maxFrameSize_;
  QByteArray frame_;
  bool escaping_ = false;
  bool overflowing_ = false;
  std::size_t dropped_ = 0;
};

}  // namespace quorvel
