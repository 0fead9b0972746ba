/*
 * Tests the OSC codec with round trips, hand-written broken packets, seeded random damage and
 * nested bundles, and the SLIP framer with a stream fed in pieces. Valid input comes from the
 * encoder itself, so a change to encoding also changes what the decoder is tested on.
 */
#include "Control/OscCodec.h"
#include "Control/SlipFraming.h"

#include <gtest/gtest.h>

#include <random>

namespace quorvel {
namespace {

// The non-ASCII string and the blob with a leading zero byte make the round trip fail if lengths
// are counted in characters or up to the first NUL.
OSCMessage sample() {
  return OSCMessage{"/mixer/ch/1",
                    {OSCArgument::int32(-7), OSCArgument::float32(0.5f), OSCArgument::string("héllo"),
                     OSCArgument::boolean(true), OSCArgument::boolean(false), OSCArgument::blob(QByteArray("\0\1\2", 3)),
                     OSCArgument::impulse(), OSCArgument::null()}};
}

TEST(OscCodec, RoundTripsEveryArgumentKind) {
  auto packet = OscCodec::encodeMessage(sample());
  ASSERT_TRUE(packet) << packet.error().description().toStdString();
  EXPECT_EQ(packet->size() % 4, 0);
  auto decoded = OscCodec::decodePacket(*packet);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 1u);
  EXPECT_EQ(decoded->front(), sample());
}

TEST(OscCodec, EncodingTrimsTheAddressAndRefusesBadTexts) {
  auto packet = OscCodec::encodeMessage(OSCMessage{" /a\n", {}});
  ASSERT_TRUE(packet);
  EXPECT_EQ(OscCodec::decodePacket(*packet)->front().addressPattern, "/a");
  EXPECT_FALSE(OscCodec::encodeMessage(OSCMessage{"  ", {}}));
  // OSC strings end at a NUL, so one inside the text would cut it short on decoding.
  EXPECT_FALSE(OscCodec::encodeMessage(OSCMessage{"/a", {OSCArgument::string(QString("x") + QChar(0) + "y")}}));
}

TEST(OscCodec, RejectsMalformedPackets) {
  const QByteArray valid = *OscCodec::encodeMessage(sample());
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // Lengths are passed explicitly because a QByteArray made from a bare literal stops at its first
  // zero byte. In the too-long case the element size field reads 0x40, 64 bytes, while 4 bytes
  // follow; the short bundle ends inside its 8-byte time tag.
  const Case cases[] = {
      {"empty", QByteArray()},
      {"no slash", QByteArray("abc\0,i\0\0\0\0\0\1", 12)},
      {"unpadded", QByteArray("/a\0", 3)},
      {"no terminator", QByteArray("/abc", 4)},
      {"short bundle", QByteArray("#bundle\0\0\0\0\0", 12)},
      {"bundle element too long", QByteArray("#bundle\0\0\0\0\0\0\0\0\0\0\0\0\x40/a\0\0", 24)},
      {"oversized", QByteArray(int(OscCodec::kMaxPacketSize) + 4, 'a')},
  };
  for (const auto& c : cases) EXPECT_FALSE(OscCodec::decodePacket(c.bytes)) << c.name;
  // Every truncation of a valid packet is either rejected or decodes without reading past its end.
  for (int length = 0; length < valid.size(); ++length) (void)OscCodec::decodePacket(valid.left(length));
}

TEST(OscCodec, RandomBytesNeverCrash) {
  std::mt19937 random(1234);
  const QByteArray valid = *OscCodec::encodeMessage(sample());
  for (int i = 0; i < 20000; ++i) {
    QByteArray bytes = valid;
    const int flips = 1 + int(random() % 6);
    for (int f = 0; f < flips; ++f) bytes[int(random() % bytes.size())] = char(random());
    (void)OscCodec::decodePacket(bytes);
    QByteArray noise(int(random() % 64) * 4, Qt::Uninitialized);
    for (auto& c : noise) c = char(random());
    // Gives about half of the longer noise a bundle header, which random bytes would hardly ever
    // form by themselves.
    if (random() % 2 && noise.size() >= 16) noise.replace(0, 8, QByteArray("#bundle\0", 8));
    (void)OscCodec::decodePacket(noise);
  }
}

TEST(OscCodec, NestedBundlesAreBoundedInDepth) {
  QByteArray inner = *OscCodec::encodeMessage(OSCMessage{"/x", {}});
  auto wrap = [](const QByteArray& element) {
    // The header with its NUL and an 8-byte time tag of value 1 make 16 bytes; the element size
    // follows in big-endian order.
    QByteArray bundle("#bundle\0\0\0\0\0\0\0\0\1", 16);
    const auto size = quint32(element.size());
    bundle.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    return bundle + element;
  };
  QByteArray packet = inner;
  for (int depth = 0; depth < OscCodec::kMaxBundleDepth; ++depth) packet = wrap(packet);
  EXPECT_TRUE(OscCodec::decodePacket(packet));
  EXPECT_FALSE(OscCodec::decodePacket(wrap(packet)));
}

TEST(SlipFraming, FramesEscapesAndDropsOversizedFrames) {
  // 0xC0 and 0xDB are SLIP's END and ESC bytes, so both need escaping. The literal is split so
  // that the hex escapes don't swallow the letters after them.
  const QByteArray packet("a\xC0" "b\xDB" "c", 5);
  const QByteArray encoded = SlipFraming::encode(packet);
  SlipFraming framing(16);
  std::vector<QByteArray> frames;
  for (char c : encoded + encoded) {  // byte by byte, as a stream may split them
    for (auto& frame : framing.feed(&c, 1)) frames.push_back(frame);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], packet);
  const QByteArray big = SlipFraming::encode(QByteArray(40, 'x'));
  auto none = framing.feed(big.constData(), std::size_t(big.size()));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(framing.droppedFrames(), 1u);
  // A dropped frame must not spoil the one after it.
  auto after = framing.feed(encoded.constData(), std::size_t(encoded.size()));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0], packet);
}

}  // namespace
}  // namespace quorvel
