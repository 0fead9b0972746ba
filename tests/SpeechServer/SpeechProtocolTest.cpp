/*
 * Checks the speech protocol down to its bytes, so renaming the service or its method, or changing
 * the number or type of a field used here, makes a test fail. One test reads the service's shape
 * from the generated descriptors. The others compare serialized messages with hand-written bytes,
 * or parse such bytes and look at the result.
 */
#include "speech_input.pb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using speech_input::SpeechDataRequest;
using speech_input::SpeechDataResponse;

TEST(SpeechProtocolTest, ServiceAndMethodNamesOnTheWire) {
  // The descriptor of a message leads to its .proto file, where the service is found by its short
  // name. A null result must stop the test, because the lines below dereference it.
  const auto* service = speech_input::SpeechDataRequest::descriptor()->file()->FindServiceByName("SpeechInput");
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->full_name(), "speech_input.SpeechInput");
  ASSERT_EQ(service->method_count(), 1);
  EXPECT_EQ(service->method(0)->name(), "SpeechData");
  EXPECT_TRUE(service->method(0)->server_streaming());
  EXPECT_FALSE(service->method(0)->client_streaming());
}

TEST(SpeechProtocolTest, BinaryEncodingEdges) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  SpeechDataRequest defaults;
  SpeechDataRequest negativeChannel;
  negativeChannel.set_channel_index(-1);
  SpeechDataResponse emptyTranscription;
  emptyTranscription.mutable_transcription();
  SpeechDataResponse negativeZero;
  negativeZero.mutable_transcription()->set_timestamp(-0.0);

  // A key byte is the field number times 8 plus the wire type: 0x10 is field 2 as a varint, 0x19
  // is field 3 as eight fixed bytes. -1 is sign-extended to 64 bits, which takes ten groups of
  // seven bits. Negative zero differs from the default by its sign bit, the 0x80 in the last
  // little-endian byte. Explicit lengths are needed because a zero byte would otherwise end the
  // literal.
  const Case cases[] = {
      {"defaults write nothing", defaults.SerializeAsString(), std::string()},
      {"-1 is a ten-byte varint", negativeChannel.SerializeAsString(),
       std::string("\x10\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11)},
      {"an empty case is still written", emptyTranscription.SerializeAsString(), std::string("\x0a\x00", 2)},
      {"negative zero is written", negativeZero.SerializeAsString(),
       std::string("\x0a\x09\x19\x00\x00\x00\x00\x00\x00\x00\x80", 11)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.name;

  SpeechDataRequest decoded;
  ASSERT_TRUE(decoded.ParseFromString(negativeChannel.SerializeAsString()));
  EXPECT_EQ(decoded.channel_index(), -1);
  SpeechDataResponse transcription;
  ASSERT_TRUE(transcription.ParseFromString(std::string("\x0a\x00", 2)));
  EXPECT_TRUE(transcription.has_transcription());
  EXPECT_EQ(transcription.transcription().text(), "");
}

TEST(SpeechProtocolTest, LastResponseCaseReadWins) {
  // transcription {text: "a"} then shutdown {reason: "b"}
  SpeechDataResponse response;
  // The literals are split because a hex escape swallows any hex digits after it: \x01a would be
  // read as one character.
  ASSERT_TRUE(response.ParseFromString(std::string("\x0a\x03\x0a\x01" "a" "\x12\x03\x0a\x01" "b", 10)));
  ASSERT_TRUE(response.has_shutdown());
  EXPECT_EQ(response.shutdown().reason(), "b");
}

TEST(SpeechProtocolTest, UnknownFieldsFromANewerPeerSurviveAReencode) {
  // request {audio_device_identifier: "d"} plus field 9 (varint 7)
  const std::string request = std::string("\x0a\x01" "d" "\x48\x07", 5);
  SpeechDataRequest decoded;
  // Key 0x48 is 9 * 8 + 0, field 9 as a varint. The parser keeps what it does not know and writes
  // it back after the known fields.
  ASSERT_TRUE(decoded.ParseFromString(request));
  EXPECT_EQ(decoded.audio_device_identifier(), "d");
  EXPECT_EQ(decoded.SerializeAsString(), request);

  // response {transcription {text: "t", field 9: 7}}
  const std::string response = std::string("\x0a\x05\x0a\x01" "t" "\x48\x07", 7);
  SpeechDataResponse decodedResponse;
  ASSERT_TRUE(decodedResponse.ParseFromString(response));
  EXPECT_EQ(decodedResponse.SerializeAsString(), response);
}

}  // namespace
