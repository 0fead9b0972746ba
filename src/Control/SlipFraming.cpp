/*
 * Wraps packets for a byte stream and cuts them out of it again. Escaping keeps the END byte out
 * of the payload, so it can only mark a frame's edge. The partial frame and the escape and
 * overflow states outlive each feed() call, so a packet may arrive split anywhere, even inside an
 * escape pair.
 */
#include "Control/SlipFraming.h"

namespace quorvel {
namespace {
constexpr char kEnd = char(0xC0);
constexpr char kEsc = char(0xDB);
constexpr char kEscEnd = char(0xDC);
constexpr char kEscEsc = char(0xDD);
}  // namespace

QByteArray SlipFraming::encode(const QByteArray& packet) {
  QByteArray out;
  out.reserve(packet.size() + 8);
  out.append(kEnd);
  for (char c : packet) {
    // The packet C0 01 goes out as C0 DB DC 01 C0.
    if (c == kEnd) {
      out.append(kEsc);
      out.append(kEscEnd);
    } else if (c == kEsc) {
      out.append(kEsc);
      out.append(kEscEsc);
    } else {
      out.append(c);
    }
  }
  out.append(kEnd);
  return out;
}

std::vector<QByteArray> SlipFraming::feed(const char* data, std::size_t size) {
  std::vector<QByteArray> frames;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (c == kEnd) {
      if (overflowing_) {
        ++dropped_;
      } else if (!frame_.isEmpty()) {
        frames.push_back(frame_);
      }
      frame_.clear();
      escaping_ = false;
      overflowing_ = false;
      continue;
    }
    if (overflowing_) continue;
    char byte = c;
    if (escaping_) {
      escaping_ = false;
      if (c == kEscEnd) byte = kEnd;
      else if (c == kEscEsc) byte = kEsc;
      // Any other escaped byte is taken as it is.
    } else if (c == kEsc) {
      escaping_ = true;
      continue;
    }
    // With a limit of 4, the fifth unescaped byte discards the frame; an escape pair counts as one
    // byte.
    if (std::size_t(frame_.size()) >= maxFrameSize_) {
      overflowing_ = true;
      frame_.clear();
      continue;
    }
    frame_.append(byte);
  }
  return frames;
}

}  // namespace quorvel
