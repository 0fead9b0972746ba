/*
 * Checks how OSC messages become bytes and back, and how packets are cut out of a byte stream.
 * Messages are encoded and decoded for a round trip, while a small builder assembles packets that
 * the encoder would not write, such as arrays, time tags and broken ones. Damaged and random input
 * must end in an error or a result, without a crash. The framing tests feed streams one byte at a
 * time, since a framing object keeps its partial frame between calls.
 */
#include "Control/OSCCodec.h"
#include "Control/OSCStreamFraming.h"
#include "Control/SlipFraming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace quorvel {
namespace {

// One argument of each kind the encoder takes. The accented text needs more bytes than characters,
// and the three-byte blob needs padding and contains a zero byte, so its length is given
// explicitly.
OSCMessage sample() {
  return OSCMessage{"/mixer/ch/1",
                    {OSCArgument::int32(-7), OSCArgument::float32(0.5f), OSCArgument::string("héllo"),
                     OSCArgument::boolean(true), OSCArgument::boolean(false), OSCArgument::blob(QByteArray("\0\1\2", 3)),
                     OSCArgument::impulse(), OSCArgument::null()}};
}

TEST(OSCCodec, RoundTripsEveryArgumentKind) {
  auto packet = OSCCodec::encodeMessage(sample());
  ASSERT_TRUE(packet) << packet.error().description().toStdString();
  // OSC aligns every part to four bytes, so a whole packet has a size divisible by four.
  EXPECT_EQ(packet->size() % 4, 0);
  auto decoded = OSCCodec::decodePacket(*packet);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 1u);
  EXPECT_EQ(decoded->front(), sample());
}

TEST(OSCCodec, EncodingTrimsTheAddressAndRefusesBadTexts) {
  auto packet = OSCCodec::encodeMessage(OSCMessage{" /a\n", {}});
  ASSERT_TRUE(packet);
  EXPECT_EQ(OSCCodec::decodePacket(*packet)->front().addressPattern, "/a");
  EXPECT_FALSE(OSCCodec::encodeMessage(OSCMessage{"  ", {}}));
  // An OSC string ends at its first zero byte, so a text with one inside would be cut short on
  // arrival; the encoder refuses it.
  EXPECT_FALSE(OSCCodec::encodeMessage(OSCMessage{"/a", {OSCArgument::string(QString("x") + QChar(0) + "y")}}));
}

TEST(OSCCodec, RejectsMalformedPackets) {
  const QByteArray valid = *OSCCodec::encodeMessage(sample());
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // Each entry breaks one rule of the format. The short bundle ends inside its 8-byte time tag,
  // and the long element announces 0x40 = 64 bytes where only 4 follow.
  const Case cases[] = {
      {"empty", QByteArray()},
      {"no slash", QByteArray("abc\0,i\0\0\0\0\0\1", 12)},
      {"unpadded", QByteArray("/a\0", 3)},
      {"no terminator", QByteArray("/abc", 4)},
      {"short bundle", QByteArray("#bundle\0\0\0\0\0", 12)},
      {"bundle element too long", QByteArray("#bundle\0\0\0\0\0\0\0\0\0\0\0\0\x40/a\0\0", 24)},
      {"oversized", QByteArray(int(OSCCodec::kMaxPacketSize) + 4, 'a')},
  };
  for (const auto& c : cases) EXPECT_FALSE(OSCCodec::decodePacket(c.bytes)) << c.name;
  // Every truncation of a valid packet is either rejected or decodes without reading past its end.
  for (int length = 0; length < valid.size(); ++length) (void)OSCCodec::decodePacket(valid.left(length));
}

TEST(OSCCodec, RandomBytesNeverCrash) {
  // The fixed seed repeats the same bytes on every run, so a failure can be reproduced.
  std::mt19937 random(1234);
  const QByteArray valid = *OSCCodec::encodeMessage(sample());
  for (int i = 0; i < 20000; ++i) {
    QByteArray bytes = valid;
    const int flips = 1 + int(random() % 6);
    for (int f = 0; f < flips; ++f) bytes[int(random() % bytes.size())] = char(random());
    (void)OSCCodec::decodePacket(bytes);
    // Sizes are multiples of four, from 0 to 252, so the noise is not turned away for its length
    // alone.
    QByteArray noise(int(random() % 64) * 4, Qt::Uninitialized);
    for (auto& c : noise) c = char(random());
    // About half of the longer samples get a bundle header, which random bytes would hardly ever
    // form, so that the bundle code is reached too.
    if (random() % 2 && noise.size() >= 16) noise.replace(0, 8, QByteArray("#bundle\0", 8));
    (void)OSCCodec::decodePacket(noise);
  }
}

TEST(OSCCodec, NestedBundlesAreBoundedInDepth) {
  QByteArray inner = *OSCCodec::encodeMessage(OSCMessage{"/x", {}});
  // Puts one element into a bundle: the 8-byte marker, a time tag of 1, which means immediately,
  // then the element's size with the highest byte first.
  auto wrap = [](const QByteArray& element) {
    QByteArray bundle("#bundle\0\0\0\0\0\0\0\0\1", 16);
    const auto size = quint32(element.size());
    bundle.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    return bundle + element;
  };
  QByteArray packet = inner;
  // Wraps exactly up to the limit, which must still decode; one more layer must fail. The bound
  // keeps nested input from deciding how deep the decoder goes.
  for (int depth = 0; depth < OSCCodec::kMaxBundleDepth; ++depth) packet = wrap(packet);
  EXPECT_TRUE(OSCCodec::decodePacket(packet));
  EXPECT_FALSE(OSCCodec::decodePacket(wrap(packet)));
}

// Builds an OSC message by hand: address, type tags, then the argument bytes as given.
class PacketBuilder {
 public:
  // Ends with at least one zero byte and fills up to four: "/c" takes 4 bytes, "/abc" takes 8.
  PacketBuilder& text(const char* s) {
    bytes_.append(s);
    bytes_.append('\0');
    while (bytes_.size() % 4) bytes_.append('\0');
    return *this;
  }
  // Writes the highest byte first, as OSC requires on any machine.
  PacketBuilder& u32(quint32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes_.append(char((v >> shift) & 0xFF));
    return *this;
  }
  // Adds no padding, so the caller has to keep the size a multiple of four.
  PacketBuilder& raw(QByteArray b) {
    bytes_.append(b);
    return *this;
  }
  QByteArray bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
};

quint32 floatBits(float f) {
  quint32 bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Types without a kind of their own, arrays and colours included, arrive as their text.
TEST(OSCCodec, OtherTypesArriveAsText) {
  double d = 0.25;
  quint64 dBits;
  std::memcpy(&dBits, &d, 8);
  // Brackets and T occupy no argument bytes, so the values follow each other directly: four colour
  // bytes, 1 and 2.5 for the first array, two words for the 64-bit 5, the string, two words for
  // the double and one for the character.
  const QByteArray packet = PacketBuilder()
                                .text("/c")
                                .text(",r[if]h[s[T]]dc")
                                .raw(QByteArray("\xFF\x00\x80\x40", 4))
                                .u32(1)
                                .u32(floatBits(2.5f))
                                .u32(0)
                                .u32(5)
                                .text("x y")
                                .u32(quint32(dBits >> 32))
                                .u32(quint32(dBits))
                                .u32('A')
                                .bytes();
  auto decoded = OSCCodec::decodePacket(packet);
  ASSERT_TRUE(decoded) << decoded.error().description().toStdString();
  EXPECT_EQ(decoded->front(), (OSCMessage{"/c",
                                          {OSCArgument::string("255 0 128 64"), OSCArgument::string("[1 2.5]"),
                                           OSCArgument::string("5"), OSCArgument::string("[x y [true]]"),
                                           OSCArgument::string("0.25"), OSCArgument::string("A")}}));
}

// A time tag argument reads as seconds with a decimal fraction, as short as still reads back
// to the stored fraction (whether its writer rounded or truncated).
TEST(OSCCodec, TimeTagArgumentsReadAsSecondsWithAFraction) {
  struct Case {
    quint32 seconds;
    quint32 fraction;
    const char* text;
  };
  // The fraction counts in units of 1/2^32 s. 0.1 s is 429496729.6 units, so a writer may store
  // 429496729 or 429496730, and both have to read as 0.1. A whole number keeps one decimal, as in
  // 3.0.
  const Case cases[] = {
      {1, 0x80000000u, "1.5"},          {3, 0, "3.0"},
      {0, 429496729u, "0.1"},           {0, 429496730u, "0.1"},  // 0.1 s truncated and rounded
      {0, 1, "0.0000000002"},           {7, 0xFFFFFFFFu, "7.9999999998"},
      {0, 0x40000000u, "0.25"},         {4294967295u, 0xC0000000u, "4294967295.75"},
  };
  for (const auto& c : cases) {
    const QByteArray packet = PacketBuilder().text("/t").text(",t").u32(c.seconds).u32(c.fraction).bytes();
    auto decoded = OSCCodec::decodePacket(packet);
    ASSERT_TRUE(decoded) << c.text;
    const auto* text = decoded->front().arguments.front().asString();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toStdString(), c.text) << c.seconds << " " << c.fraction;
  }
}

// Every value is copied out of the packet, so a packet at any address in memory decodes alike.
TEST(OSCCodec, PacketsAtAnyAlignmentDecodeAlike) {
  // The mix has 4-byte and 8-byte values, which are the ones alignment could affect. The words
  // 0x3FF00000 and 0 together form the double 1.0.
  const QByteArray packet =
      PacketBuilder().text("/a").text(",ifhd").u32(7).u32(floatBits(1.5f)).u32(0).u32(9).u32(0x3FF00000).u32(0).bytes();
  const auto expected = OSCCodec::decodePacket(packet);
  ASSERT_TRUE(expected);
  // Moves the packet by 1 to 7 bytes, which covers every offset within an 8-byte word.
  for (int shift = 1; shift < 8; ++shift) {
    QByteArray buffer(shift, '\0');
    buffer.append(packet);
    const auto decoded = OSCCodec::decodePacket(buffer.constData() + shift, std::size_t(packet.size()));
    ASSERT_TRUE(decoded) << shift;
    EXPECT_EQ(*decoded, *expected) << shift;
  }
  EXPECT_EQ(expected->front(), (OSCMessage{"/a", {OSCArgument::int32(7), OSCArgument::float32(1.5f),
                                                  OSCArgument::string("9"), OSCArgument::string("1.0")}}));
}

// What a dropped packet's log line says.
TEST(OSCCodec, MalformedPacketsSayWhy) {
  struct Case {
    QByteArray bytes;
    const char* reason;
  };
  // The tags promise more than the data holds in two of these: ",ii" comes with a single integer,
  // and the blob announces 9 bytes where 4 follow.
  const Case cases[] = {
      {PacketBuilder().text("/a").text(",z").bytes(), "unknown argument type 'z'"},
      {PacketBuilder().text("/a").text(",[i").u32(1).bytes(), "array is not closed"},
      {PacketBuilder().text("/a").text(",i]").u32(1).bytes(), "array closed without being opened"},
      {PacketBuilder().text("/a").text(",ii").u32(1).bytes(), "argument of type 'i' runs past the end"},
      {PacketBuilder().text("/a").text(",b").u32(9).u32(0).bytes(), "argument of type 'b' runs past the end"},
      {PacketBuilder().text("/a").text("ii").bytes(), "the type tags do not start with \",\""},
      {PacketBuilder().text("a").bytes(), "the address does not start with \"/\""},
      {QByteArray("/abc", 4), "the address is not terminated"},
  };
  for (const auto& c : cases) {
    const auto decoded = OSCCodec::decodePacket(c.bytes);
    ASSERT_FALSE(decoded) << c.reason;
    EXPECT_EQ(decoded.error().description(), QStringLiteral("Malformed OSC packet: ") + QString::fromUtf8(c.reason));
  }
}

TEST(SlipFraming, FramesEscapesAndDropsOversizedFrames) {
  // Contains both bytes that SLIP reserves, 0xC0 for the end of a frame and 0xDB for the escape,
  // so both need escaping. The literal is split because a following b or c would be read as part
  // of the hex number.
  const QByteArray packet("a\xC0" "b\xDB" "c", 5);
  const QByteArray encoded = SlipFraming::encode(packet);
  SlipFraming framing(16);
  std::vector<QByteArray> frames;
  for (char c : encoded + encoded) {  // byte by byte, as a stream may split them
    for (auto& frame : framing.feed(&c, 1)) frames.push_back(frame);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], packet);
  // 40 bytes exceed the limit of 16, so the frame is dropped and counted once.
  const QByteArray big = SlipFraming::encode(QByteArray(40, 'x'));
  auto none = framing.feed(big.constData(), std::size_t(big.size()));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(framing.droppedFrames(), 1u);
  // The same object reads the next frame correctly, so a dropped one does not upset the rest of
  // the stream.
  auto after = framing.feed(encoded.constData(), std::size_t(encoded.size()));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0], packet);
}

// Each connection is read in the framing its first byte shows, split anywhere by the stream;
// answers go out in the same framing.
TEST(OSCStreamFraming, ReadsAndWritesTheFramingThePeerUses) {
  const QByteArray first = *OSCCodec::encodeMessage(OSCMessage{"/a", {OSCArgument::int32(1)}});
  const QByteArray second = *OSCCodec::encodeMessage(OSCMessage{"/b", {OSCArgument::blob(QByteArray("\xC0\xDB", 2))}});
  // Holds the encoder as a function pointer, so the same sequence of packets runs through both
  // framings.
  struct Case {
    const char* name;
    QByteArray (*encode)(const QByteArray&);
    OSCStreamFraming::Kind kind;
  };
  const Case cases[] = {
      {"slip", &SlipFraming::encode, OSCStreamFraming::Kind::slip},
      {"length", &OSCStreamFraming::encodeLengthPrefixed, OSCStreamFraming::Kind::lengthPrefixed},
  };
  for (const auto& c : cases) {
    OSCStreamFraming framing(64);
    EXPECT_EQ(framing.encode(first), SlipFraming::encode(first)) << c.name << ": SLIP before the peer spoke";
    // An ordinary packet, an empty one, one above the limit of 64 and another ordinary one. The
    // empty one gives no frame and is not counted as dropped; the last one shows that reading
    // recovers, and its blob holds the two bytes SLIP has to escape.
    const QByteArray stream = c.encode(first) + c.encode(QByteArray()) + c.encode(QByteArray(100, '/')) + c.encode(second);
    std::vector<QByteArray> frames;
    for (char byte : stream)
      for (auto& frame : framing.feed(&byte, 1)) frames.push_back(frame);
    EXPECT_EQ(framing.kind(), c.kind) << c.name;
    EXPECT_EQ(frames, (std::vector<QByteArray>{first, second})) << c.name;
    EXPECT_EQ(framing.droppedFrames(), 1u) << c.name << ": the oversized packet";
    EXPECT_EQ(framing.encode(first), c.encode(first)) << c.name;
  }
  // A SLIP peer that sends no leading END starts with the packet itself.
  OSCStreamFraming bare(64);
  // The packet starts with a slash instead of 0xC0 and is closed by a single 0xC0, which is enough
  // to recognise SLIP and to deliver the frame.
  const QByteArray noLeadingEnd = first + QByteArray(1, char(0xC0));
  EXPECT_EQ(bare.feed(noLeadingEnd.constData(), std::size_t(noLeadingEnd.size())), std::vector<QByteArray>{first});
  EXPECT_EQ(bare.kind(), OSCStreamFraming::Kind::slip);
}

}  // namespace
}  // namespace quorvel
