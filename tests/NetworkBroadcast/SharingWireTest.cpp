/*
 * Pins what other machines depend on: the exact bytes of the sharing messages, the service and
 * method names, and the conversion of channel and group descriptions to and from JSON. The wire
 * checks compare against bytes written out by hand, because a round trip alone would still pass
 * after a field was renumbered. The tests share no state and open no connection.
 */
#include "NetworkBroadcast/SharedChannelInfo.h"
#include "NetworkBroadcast/SharedGroupInfo.h"
#include "NetworkBroadcast/SharingMessages.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel {
namespace {

// Appends value by value, so a 0x00 stays in the string; a plain literal would end at it.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// The encodings other machines rely on.
TEST(SharingWire, FieldNumbersAndEncodingsMatchTheProtocol) {
  EXPECT_EQ(sharing::StreamRequest().SerializeAsString(), "");
  EXPECT_EQ(sharing::DiscoveryResponse().SerializeAsString(), "");

  sharing::StreamRequest request;
  request.set_channel_id("c1");
  // 0x0A is field 1 with wire type 2 (1 << 3 | 2), 0x02 the length, and 0x63 0x31 the text "c1".
  EXPECT_EQ(request.SerializeAsString(), bytes({0x0A, 0x02, 0x63, 0x31}));

  sharing::StreamResponse response;
  // Touching the submessage is enough to make it present, so it is written even though empty:
  // field 2, length 0.
  response.mutable_metadata();
  EXPECT_EQ(response.SerializeAsString(), bytes({0x12, 0x00}));

  sharing::ChannelMetadata metadata;
  metadata.set_is_active(true);
  EXPECT_EQ(metadata.SerializeAsString(), bytes({0x20, 0x01}));

  sharing::StreamError error;
  ASSERT_TRUE(error.ParseFromString(bytes({0x08, 0x07})));  // an error code this version does not name
  EXPECT_EQ(static_cast<int>(error.code()), 7);
  EXPECT_EQ(error.SerializeAsString(), bytes({0x08, 0x07}));

  sharing::SharedGroupInfo group;
  group.add_channel_ids("");
  group.add_channel_ids("x");
  // Elements of a repeated field are written even when empty, here as 0x1A 0x00, so the number and
  // positions of the ids survive.
  EXPECT_EQ(group.SerializeAsString(), bytes({0x1A, 0x00, 0x1A, 0x01, 0x78}));

  sharing::DiscoveryResponse discovery;
  // A field 9 this version does not know is kept and written back after the known ones.
  ASSERT_TRUE(discovery.ParseFromString(bytes({0x4A, 0x01, 0x7A, 0x0A, 0x01, 0x61})));
  EXPECT_EQ(discovery.machine_id(), "a");
  EXPECT_EQ(discovery.SerializeAsString(), bytes({0x0A, 0x01, 0x61, 0x4A, 0x01, 0x7A}));

  // channel_password sent as a number never counts as a password.
  sharing::StreamRequest wrongType;
  // 0x18 is field 3 as a varint (3 << 3 | 0), while a string needs wire type 2.
  wrongType.ParseFromString(bytes({0x18, 0x01}));
  EXPECT_TRUE(wrongType.channel_password().empty());
}

TEST(SharingWire, ServiceAndMethodPaths) {
  const auto* service = google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(
      sharing::TranscriptBroadcast::service_full_name());
  ASSERT_NE(service, nullptr);
  // gRPC builds each call's path from this full name and the method name, so renaming either cuts
  // off existing peers.
  EXPECT_EQ(service->full_name(), "transcript_broadcast.TranscriptBroadcast");
  const char* methods[] = {"StreamTranscript", "GetAvailableChannels", "ValidateMachinePassword",
                           "ValidateChannelPassword", "ValidateGroupPassword"};
  ASSERT_EQ(service->method_count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(service->method(i)->name(), methods[i]);
  EXPECT_TRUE(service->method(0)->server_streaming());
  for (int i = 1; i < 5; ++i) EXPECT_FALSE(service->method(i)->server_streaming());
}

TEST(SharedInfo, ConvertsFromMessagesAndRoundTripsJsonWithEveryKeyRequired) {
  sharing::SharedChannelInfo message;
  message.set_channel_id("A");
  message.set_channel_name("Alpha");
  const auto channel = SharedChannelInfo::fromMessage(message);
  // Fields left unset in the message arrive as false and an empty string.
  EXPECT_EQ(channel, (SharedChannelInfo{QStringLiteral("A"), QStringLiteral("Alpha"), false, QString()}));
  const auto json = channel.toJson();
  EXPECT_TRUE(json.contains("language_code"));
  EXPECT_EQ(SharedChannelInfo::fromJson(json), channel);
  auto missing = json;
  missing.erase("language_code");
  EXPECT_FALSE(SharedChannelInfo::fromJson(missing).has_value());
  auto wrongType = json;
  wrongType["channel_name"] = 3;
  EXPECT_FALSE(SharedChannelInfo::fromJson(wrongType).has_value());

  const SharedGroupInfo group{QStringLiteral("G"), QStringLiteral("Team"), {QStringLiteral("1"), QStringLiteral("2")},
                              QStringLiteral("#FF0000"), true};
  EXPECT_EQ(SharedGroupInfo::fromJson(group.toJson()), group);
  auto reordered = group;
  reordered.channelIDs = {QStringLiteral("2"), QStringLiteral("1")};
  // The order of the channel ids counts in the comparison.
  EXPECT_NE(reordered, group);
}

}  // namespace
}  // namespace quorvel
