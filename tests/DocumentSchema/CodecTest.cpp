/*
 * Checks MessageCodec, which turns document messages into protobuf binary or JSON and back. Two
 * tables pair a function that builds a message with its exact encoding; each row is encoded,
 * compared, decoded from the expected text and compared again with messagesEqual. The remaining
 * tests feed in hand-written input: malformed data, which has to be refused as a whole, and
 * unusual but valid data, such as unknown fields, repeated oneof members and enum numbers without
 * a name, which has to survive.
 */
#include "DocumentSchema/DocumentTypes.h"
#include "DocumentSchema/MessageCodec.h"
#include "DocumentSchema/MessageEquality.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace quorvel;
using quorvel::test::bytesFromHex;
using quorvel::test::hexFromBytes;
namespace pb = google::protobuf;

namespace {

// One row of the binary table. The function makes a new message on every call and hides its type,
// so rows of different message types fit into one table. The hex text may be spaced for reading.
struct Golden {
  const char* name;
  std::function<std::unique_ptr<pb::Message>()> make;
  const char* hex;
};

// M has to be named by the caller, since a lambda does not let the compiler deduce the
// std::function parameter.
template <class M>
std::function<std::unique_ptr<pb::Message>()> build(std::function<void(M&)> fill) {
  // The returned function holds its own copy of fill, so it stays usable after build has returned.
  return [fill] {
    auto m = std::make_unique<M>();
    fill(*m);
    return m;
  };
}

// Decodes into a new message of the prototype's concrete type, which the caller knows only as a
// base class. Null means that the codec refused the bytes.
std::unique_ptr<pb::Message> decodeBinaryLike(const pb::Message& prototype, const std::string& bytes) {
  std::unique_ptr<pb::Message> m(prototype.New());
  if (!MessageCodec::decodeBinaryInto(bytes, *m)) return nullptr;
  return m;
}

const std::vector<Golden>& binaryGoldens() {
  // Built on first use and kept. Among the rows, a delay of 0 gives no bytes because it is the
  // default, but -0.0 has its sign bit set, is not the default, and is written with a last byte of
  // 80.
  static const std::vector<Golden> table = {
      {"empty document", build<QVDocument>([](auto&) {}), ""},
      {"mirrored empty local channel", build<QVCommunicationChannel>([](auto& c) {
         // Calling a mutable_ accessor makes the member present even if nothing is set in it. Each
         // one then costs a tag and a length of zero: 0A 00, 12 00 and 22 00 for fields 1, 2 and
         // 4. The presence has to survive a round trip.
         c.mutable_audio_device();
         c.mutable_input_channel();
         c.mutable_local();
       }),
       "0A 00 12 00 22 00"},
      {"local source with input channel 0", build<QVLocalAudioSource>([](auto& s) { s.mutable_input_channel(); }),
       "12 00"},
      {"bonjour with empty identifier", build<QVNetworkChannelSource>([](auto& s) { s.mutable_bonjour(); }), "12 00"},
      {"group item without content", build<QVCommunicationItem>([](auto& i) { i.mutable_group(); }), "2A 00"},
      {"keyword with transparent black colour", build<QVKeyword>([](auto& k) { k.mutable_highlight_color(); }),
       "1A 00"},
      {"auto clear off, 30 s, only read", build<QVAutoClear>([](auto& a) {
         // A tag is the field number times 8 plus the wire type, so 11 is field 2 as a 64-bit
         // value. 30.0 is 403E000000000000, written with its low byte first, and 18 01 sets field
         // 3 to true.
         a.set_duration(30.0);
         a.set_only_if_read(true);
       }),
       "11 00 00 00 00 00 00 3E 40 18 01"},
      {"speech engine apple", build<QVSpeechEngine>([](auto& e) { e.mutable_apple(); }), "0A 00"},
      {"speech engine apple26 without etiquette", build<QVSpeechEngine>([](auto& e) { e.mutable_apple26(); }),
       "12 00"},
      {"final audio entry", build<QVTranscript::Entry>([](auto& e) { e.set_source(document::ENTRY_SOURCE_AUDIO); }),
       "28 01"},
      {"language mode 2 (unnamed)", build<QVDocument>([](auto& d) { d.set_language_mode(QVLanguageMode(2)); }),
       "80 01 02"},
      {"ignore if running", build<QVAutomation>([](auto& a) {
         a.set_execution_policy(QVAutomation::EXECUTION_POLICY_IGNORE_IF_RUNNING);
       }),
       "38 01"},
      {"execution policy 7", build<QVAutomation>([](auto& a) { a.set_execution_policy(QVAutomation::ExecutionPolicy(7)); }),
       "38 07"},
      {"step delay 1.5", build<QVAutomationSequencedAction>([](auto& s) { s.set_delay(1.5); }),
       "11 00 00 00 00 00 00 F8 3F"},
      {"step delay 0", build<QVAutomationSequencedAction>([](auto& s) { s.set_delay(0.0); }), ""},
      {"step delay -0", build<QVAutomationSequencedAction>([](auto& s) { s.set_delay(-0.0); }),
       "11 00 00 00 00 00 00 00 80"},
      {"step with empty action", build<QVAutomationSequencedAction>([](auto& s) { s.mutable_action(); }), "0A 00"},
      {"trigger without filter", build<QVAutomationTrigger>([](auto& t) { t.mutable_message_received(); }), "0A 00"},
      {"webhook with empty path", build<QVAutomationTrigger>([](auto& t) { t.mutable_http_webhook(); }), "22 00"},
      {"action show window", build<QVAutomationAction>([](auto& a) { a.mutable_show_window(); }), "12 00"},
      {"action default flash", build<QVAutomationAction>([](auto& a) { a.mutable_flash_window(); }), "0A 00"},
      {"action default http request", build<QVAutomationAction>([](auto& a) { a.mutable_http_request(); }),
       "8A 01 00"},
      {"action default send text", build<QVAutomationAction>([](auto& a) { a.mutable_send_text_to_channel(); }),
       "82 01 00"},
      {"flash 3 repeats, 34 pt, until acknowledged", build<QVAutomationAction::FlashWindow>([](auto& f) {
         // 10 03 is field 2 with value 3. 21 announces field 4 as a 64-bit value, where 34.0 ends
         // in 41 40, and 38 01 is field 7 with the enum number 1.
         f.set_repeats(3);
         f.set_font_size(34.0);
         f.set_mode(QVAutomationAction::FlashWindow::UNTIL_ACKNOWLEDGED);
       }),
       "10 03 21 00 00 00 00 00 00 41 40 38 01"},
      {"flash font size -0", build<QVAutomationAction::FlashWindow>([](auto& f) { f.set_font_size(-0.0); }),
       "21 00 00 00 00 00 00 00 80"},
      {"clear transcript all", build<QVAutomationAction::ClearTranscript>([](auto& c) { c.mutable_all(); }), "12 00"},
      {"clear transcript empty dynamic channel",
       build<QVAutomationAction::ClearTranscript>([](auto& c) { c.set_dynamic_channel(""); }), "22 00"},
      {"send text template then dynamic channel", build<QVAutomationAction::SendTextToChannel>([](auto& s) {
         // The accessor ends in an underscore because template is a C++ keyword. The text takes
         // seven bytes, hence 22 07, and the channel follows as 2A 01 32.
         s.set_template_("{value}");
         s.set_dynamic_channel("2");
       }),
       "22 07 7B 76 61 6C 75 65 7D 2A 01 32"},
      {"send text selected", build<QVAutomationAction::SendTextToChannel>([](auto& s) { s.mutable_selected(); }),
       "1A 00"},
      {"http post with header and timeout", build<QVAutomationAction::HTTPRequest>([](auto& h) {
         // A map is written as a list of small messages: 1A 06 opens one of six bytes, with the
         // key in 0A 01 61 and the value in 12 01 62. One header is enough here, and it avoids
         // depending on the order of map entries.
         h.set_method(QVAutomationAction::HTTPRequest::POST);
         (*h.mutable_headers())["a"] = "b";
         h.set_timeout(30.0);
       }),
       "08 01 1A 06 0A 01 61 12 01 62 29 00 00 00 00 00 00 3E 40"},
      {"note on empty", build<QVMIDIEvent>([](auto& e) { e.mutable_note_on(); }), "0A 00"},
      {"ramp empty", build<QVMIDIEvent>([](auto& e) { e.mutable_control_change_ramp(); }), "2A 00"},
      {"note on 1/60/100", build<QVMIDIEvent>([](auto& e) {
         // The outer 0A 06 gives the length of the nested message. In it 3C is 60 and 64 is 100,
         // each below 128 and so a single byte.
         e.mutable_note_on()->set_channel(1);
         e.mutable_note_on()->set_note(60);
         e.mutable_note_on()->set_velocity(100);
       }),
       "0A 06 08 01 10 3C 18 64"},
      {"ramp duration 0.5", build<QVMIDIEvent>([](auto& e) { e.mutable_control_change_ramp()->set_duration(0.5); }),
       "2A 09 29 00 00 00 00 00 00 E0 3F"},
      {"midi command with empty device", build<QVMIDICommand>([](auto& c) { c.mutable_device(); }), "0A 00"},
      {"osc destination tcp", build<QVOSCDestination>([](auto& d) { d.set_transport(document::OSC_TRANSPORT_TCP); }),
       "30 01"},
      {"osc destination empty id", build<QVOSCDestination>([](auto& d) { d.mutable_id(); }), "0A 00"},
      {"osc argument impulse", build<QVOSCArgument>([](auto& a) { a.set_impulse(true); }), "30 01"},
      {"osc argument int 0", build<QVOSCArgument>([](auto& a) { a.set_int_value(0); }), "08 00"},
      {"osc argument float 1", build<QVOSCArgument>([](auto& a) { a.set_float_value(1.0f); }), "15 00 00 80 3F"},
      {"osc filter empty float range", build<QVOSCArgumentFilter>([](auto& f) { f.mutable_float32_range(); }),
       "1A 00"},
      {"osc send empty destination", build<QVOSCSend>([](auto& s) { s.mutable_destination_id(); }), "0A 00"},
      {"int range 5..1 kept", build<QVOSCInt32Range>([](auto& r) {
         // The codec carries a range whose lower end is above its upper end as it is; it neither
         // swaps nor refuses the values.
         r.set_lower(5);
         r.set_upper(1);
       }),
       "08 05 10 01"},
  };
  return table;
}

}  // namespace

TEST(MessageCodec, BinaryGoldensEncodeAndDecodeBack) {
  for (const auto& g : binaryGoldens()) {
    const auto message = g.make();
    const auto encoded = MessageCodec::encodeBinary(*message);
    ASSERT_TRUE(encoded) << g.name;
    // Both sides go through hexFromBytes, so the way the table spaces its hex text has no effect
    // on the comparison.
    EXPECT_EQ(hexFromBytes(*encoded), hexFromBytes(bytesFromHex(g.hex))) << g.name;
    // Decodes the bytes of the table and not those just encoded, so that matching errors in both
    // directions cannot cancel out.
    const auto decoded = decodeBinaryLike(*message, bytesFromHex(g.hex));
    ASSERT_TRUE(decoded) << g.name;
    EXPECT_TRUE(messagesEqual(*decoded, *message)) << g.name;
  }
}

TEST(MessageCodec, JsonGoldensEncodeAndDecodeBack) {
  struct JsonGolden {
    const char* name;
    std::function<std::unique_ptr<pb::Message>()> make;
    const char* json;
  };
  // The text is compared character by character, so key order and the absence of spaces count. Two
  // values have to change form: the blob "hi" becomes base64, aGk=, and infinity becomes a quoted
  // word because JSON has no number for it.
  const JsonGolden table[] = {
      {"empty", build<QVConfiguration>([](auto&) {}), "{}"},
      {"execution policy name", build<QVAutomation>([](auto& a) {
         a.set_execution_policy(QVAutomation::EXECUTION_POLICY_IGNORE_IF_RUNNING);
       }),
       R"({"executionPolicy":"EXECUTION_POLICY_IGNORE_IF_RUNNING"})"},
      {"unnamed execution policy", build<QVAutomation>([](auto& a) { a.set_execution_policy(QVAutomation::ExecutionPolicy(7)); }),
       R"({"executionPolicy":7})"},
      {"clear transcript all", build<QVAutomationAction>([](auto& a) { a.mutable_clear_transcript()->mutable_all(); }),
       R"({"clearTranscript":{"all":{}}})"},
      {"show window", build<QVAutomationAction>([](auto& a) { a.mutable_show_window(); }), R"({"showWindow":{}})"},
      {"osc send nests its key twice", build<QVAutomationAction>([](auto& a) { a.mutable_osc_send()->mutable_osc_send(); }),
       R"({"oscSend":{"oscSend":{}}})"},
      {"unnamed http method", build<QVAutomationAction::HTTPRequest>([](auto& h) {
         // 9 has no name in this enum, so the number itself is written. The name is used where
         // there is one, as for the execution policy above.
         h.set_method(QVAutomationAction::HTTPRequest::Method(9));
       }),
       R"({"method":9})"},
      {"note on", build<QVMIDIEvent>([](auto& e) {
         e.mutable_note_on()->set_channel(1);
         e.mutable_note_on()->set_note(60);
         e.mutable_note_on()->set_velocity(100);
       }),
       R"({"noteOn":{"channel":1,"note":60,"velocity":100}})"},
      {"ramp keeps camel-case names", build<QVMIDIEvent>([](auto& e) {
         // The C++ accessors are all lower case, but the JSON keys have to keep the capital in
         // startValue and endValue.
         e.mutable_control_change_ramp()->set_startvalue(1);
         e.mutable_control_change_ramp()->set_endvalue(2);
       }),
       R"({"controlChangeRamp":{"startValue":1,"endValue":2}})"},
      {"tcp destination", build<QVOSCDestination>([](auto& d) { d.set_transport(document::OSC_TRANSPORT_TCP); }),
       R"({"transport":"OSC_TRANSPORT_TCP"})"},
      {"float argument", build<QVOSCArgument>([](auto& a) { a.set_float_value(1.0f); }), R"({"floatValue":1})"},
      {"blob argument", build<QVOSCArgument>([](auto& a) { a.set_blob_value("hi"); }), R"({"blobValue":"aGk="})"},
      {"server settings", build<QVOSCServerConfiguration>([](auto& s) {
         s.set_receive_port(8000);
         s.set_enable_udp(true);
         s.set_enable_tcp(true);
       }),
       R"({"receivePort":8000,"enableUdp":true,"enableTcp":true})"},
      {"group item", build<QVConfiguration>([](auto& c) { c.add_channels()->mutable_group(); }),
       R"({"channels":[{"group":{}}]})"},
      {"filter channel", build<QVAutomationTrigger>([](auto& t) {
         t.mutable_message_received()->mutable_filter()->mutable_filter_channel_id()->set_string("x");
       }),
       R"({"messageReceived":{"filter":{"filterChannelId":{"string":"x"}}}})"},
      {"export with empty transcript", build<QVTranscriptExport>([](auto& e) {
         // Makes the transcript present but empty, which has to appear as {} and not be dropped.
         e.mutable_transcript();
         auto* c = e.add_channels();
         c->set_id("6F9619FF-8B86-D011-B42D-00C04FC964FF");
         c->set_name("Stage");
       }),
       R"({"transcript":{},"channels":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Stage"}]})"},
      {"entry", build<QVTranscript::Entry>([](auto& e) {
         // One second and 500000000 nanoseconds after the epoch become 00:00:01.500Z; the fraction
         // is written with three digits here.
         e.mutable_date()->set_seconds(1);
         e.mutable_date()->set_nanos(500000000);
         e.mutable_channel_id()->set_string("6F9619FF-8B86-D011-B42D-00C04FC964FF");
         e.set_source(document::ENTRY_SOURCE_TYPED);
       }),
       R"({"date":"1970-01-01T00:00:01.500Z","channelId":{"string":"6F9619FF-8B86-D011-B42D-00C04FC964FF"},"source":"ENTRY_SOURCE_TYPED"})"},
      {"non-finite double", build<QVColor>([](auto& c) { c.set_red(std::numeric_limits<double>::infinity()); }),
       R"({"red":"Infinity"})"},
  };
  for (const auto& g : table) {
    const auto message = g.make();
    const auto encoded = MessageCodec::encodeJson(*message);
    ASSERT_TRUE(encoded) << g.name;
    EXPECT_EQ(*encoded, g.json) << g.name;
    // The table knows the message only by its base class, so New() supplies an empty one of the
    // same concrete type to decode into.
    std::unique_ptr<pb::Message> decoded(message->New());
    ASSERT_TRUE(MessageCodec::decodeJsonInto(g.json, *decoded)) << g.name;
    EXPECT_TRUE(messagesEqual(*decoded, *message)) << g.name;
  }
}

TEST(MessageCodec, JsonAcceptsProtoNamesAndEnumNumbers) {
  // Input may use the names of the proto file and plain enum numbers, though the encoder writes
  // camel-case keys and enum names.
  const auto a = MessageCodec::decodeJson<QVOSCDestination>(std::string_view(R"({"device_profile":"x","transport":1})"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->device_profile(), "x");
  EXPECT_EQ(a->transport(), document::OSC_TRANSPORT_TCP);
  const auto b = MessageCodec::decodeJson<QVConfiguration>(
      std::string_view(R"({"channels":[{"legacy_keywords":["a"],"legacyKeywords":["b"]}]})"));
  ASSERT_TRUE(b);
  ASSERT_EQ(b->channels_size(), 1);
  // Both spellings name the same list. The test asks only that the text is accepted and an item
  // arrives, and leaves open whether the two lists are joined.
  EXPECT_GE(b->channels(0).legacy_keywords_size(), 1);
}

TEST(MessageCodec, JsonRejectsBadInputAsWholeAndSaysWhatIsWrongInOneReadableSentence) {
  // Builds 200 nested lists with every bracket closed again, so the text is well-formed JSON and
  // cannot be refused for its syntax.
  std::string deep = R"({"name":)";
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  deep += "}";
  struct Case {
    const char* name;
    std::string json;
    const char* said;  // the detail in full, or empty where only the sweep below applies
  };
  const Case cases[] = {
      {"unknown key", R"({"name":"a","bogus":1})", "unknown key 'bogus'"},
      {"unknown nested key", R"({"channels":[{"channel":{"bogus":true}}]})", "unknown key 'channels[0].channel.bogus'"},
      {"both members of kind", R"({"channels":[{"channel":{},"group":{}}]})",
       "'channels[0].group' cannot be given together with another choice of 'kind'"},
      {"two action members", R"({"automations":[{"actions":[{"action":{"flashWindow":{},"showWindow":{}}}]}]})", ""},
      {"two target members", R"({"automations":[{"actions":[{"action":{"clearTranscript":{"channelId":{},"all":{}}}}]}]})", ""},
      {"same target member twice", R"({"automations":[{"actions":[{"action":{"clearTranscript":{"all":{},"all":{}}}}]}]})", ""},
      {"wrong type", R"({"name":5})", "wrong value at 'name': expected a string but found 5"},
      {"wrong nested number", R"({"keywords":[{"highlightColor":{"red":"x"}}]})",
       "wrong value at 'keywords[0].highlightColor.red': expected a number but found \"x\""},
      {"object expected", R"({"channels":5})", "wrong value at 'channels': expected an object but found 5"},
      {"list where one value belongs", R"({"name":["a"]})",
       "wrong value at 'name': expected a single value but found a list"},
      {"unknown enum name", R"({"automations":[{"executionPolicy":"EXECUTION_POLICY_SOMETIMES"}]})", ""},
      {"not an object", "[1,2]", "the file must hold one JSON object"},
      {"truncated", R"({"name":)", "the text ends before the JSON value is complete (line 1, column 9)"},
      {"not json", "\x01\x02garbage", "unexpected byte 0x01 at line 1, column 1"},
      {"text after the value", "{\"name\":\"x\"}\n  extra", "unexpected 'e' at line 2, column 3"},
      {"number out of range", R"({"keywords":[{"highlightColor":{"red":1e999}}]})",
       "the number 1e999 at line 1, column 39 is out of range (larger than a 64-bit floating-point number holds)"},
      {"lone high surrogate", R"({"name":"a\ud800"})",
       "a lone surrogate \\ud800 at line 1, column 11 (a \\uD800-\\uDBFF escape must be followed by a \\uDC00-\\uDFFF "
       "one, and only follow one)"},
      {"lone low surrogate", R"({"name":"\uDC00x"})",
       "a lone surrogate \\uDC00 at line 1, column 10 (a \\uD800-\\uDBFF escape must be followed by a \\uDC00-\\uDFFF "
       "one, and only follow one)"},
      {"short unicode escape", R"({"name":"\u12"})", "an invalid character escape at line 1, column 10"},
      {"nested too deep", deep, ""},
  };
  for (const auto& c : cases) {
    const auto r = MessageCodec::decodeJson<QVConfiguration>(std::string_view(c.json));
    ASSERT_FALSE(r) << c.name;
    // Text that is valid JSON but does not fit the message, such as an unknown key, is reported
    // under the same kind as broken syntax. The detail tells them apart.
    EXPECT_EQ(r.error().kind, CodecError::Kind::MalformedJson) << c.name;
    const std::string& detail = r.error().detail;
    if (*c.said) EXPECT_EQ(detail, c.said) << c.name;
    // No parser internals: one line, no caret, no type names of the runtime, JSON key names.
    EXPECT_FALSE(detail.empty()) << c.name;
    // Each of these would betray raw parser output: a line break or caret from a quoted excerpt,
    // internal type names, or a proto field name where the JSON key belongs.
    for (const char* internal : {"\n", "^", "type.googleapis.com", "TYPE_", "_policy", "Cannot find field"}) {
      EXPECT_EQ(detail.find(internal), std::string::npos) << c.name << ": " << detail;
    }
  }
  const auto unknownEnum = MessageCodec::decodeJson<QVConfiguration>(
      std::string_view(R"({"automations":[{"executionPolicy":"EXECUTION_POLICY_SOMETIMES"}]})"));
  ASSERT_FALSE(unknownEnum);
  // Only the beginning is compared, because the sentence goes on with the accepted names and would
  // change with the enum.
  EXPECT_NE(unknownEnum.error().detail.find("wrong value at 'automations[0].executionPolicy': expected one of "),
            std::string::npos)
      << unknownEnum.error().detail;
  // Two members of one oneof are refused in JSON, also at the top level. The binary form accepts
  // the same pair and keeps the later one, as a test below shows.
  const auto twoArguments = MessageCodec::decodeJson<QVOSCArgument>(std::string_view(R"({"intValue":1,"stringValue":"a"})"));
  EXPECT_FALSE(twoArguments);
}

// The protobuf parser would flatten a list inside a list into the outer list: such text is
// not a document message, and the error says where the inner list stands.
TEST(MessageCodec, JsonRefusesAListWhereAnItemBelongs) {
  // The path names the item that is itself a list. In the first case the outer bracket is the
  // channel list, so the fault is at item 0 however deep the nesting goes on; in the last, two
  // good keywords come first and the fault is at item 2.
  const struct {
    const char* json;
    const char* where;
  } cases[] = {
      {R"({"channels":[[[[{"name":"deep","channel":{}}]]]]})", "at channels[0]"},
      {R"({"channels":[[]]})", "at channels[0]"},
      {R"({"channels":[{"channel":{}},{"group":{"channels":[[{"string":"x"}]]}}]})", "at channels[1].group.channels[0]"},
      {R"({"keywords":[{"text":"a"},{"text":"b"},[]]})", "at keywords[2]"},
  };
  for (const auto& c : cases) {
    const auto r = MessageCodec::decodeJson<QVConfiguration>(std::string_view(c.json));
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error().kind, CodecError::Kind::MalformedJson);
    EXPECT_TRUE(r.error().description().contains(QString::fromLatin1(c.where))) << r.error().description().toStdString();
  }
  // Lists of items, and strings that look like lists, stay readable.
  const auto fine = MessageCodec::decodeJson<QVConfiguration>(
      std::string_view(R"({"name":"[[x]]","channels":[{"channel":{}},{"group":{}}],"keywords":[]})"));
  // The brackets inside the name are plain characters of a string, so a search for "[[" in the raw
  // text would refuse this input wrongly.
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->channels_size(), 2);
}

TEST(MessageCodec, BinaryRejectsMalformedInputAsWhole) {
  // Makes properly closed groups around nothing. 9B 06 is the number 795, which is 99 * 8 + 3, a
  // group start for field 99; 9C 06 is 796 and ends it. The field is unknown, so nothing but the
  // depth can be at fault.
  auto nestedGroups = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += bytesFromHex("9B 06");  // start group, field 99
    for (int i = 0; i < depth; ++i) s += bytesFromHex("9C 06");  // end group, field 99
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each row breaks one rule. 0A 05 01 promises five bytes and has one, 0F carries the undefined
  // wire type 7, and 22 01 FF is a string whose single byte is not UTF-8. The last row holds a
  // complete field and then a tag with nothing after it, and no part of it may be returned.
  const Case cases[] = {
      {"truncated length", bytesFromHex("0A 05 01")},
      {"truncated varint", bytesFromHex("80 01 FF")},
      {"wire type 7", bytesFromHex("0F")},
      {"field number 0", bytesFromHex("00 00")},
      {"length beyond input", bytesFromHex("0A FF FF FF FF 0F")},
      {"stray end group", bytesFromHex("0C")},
      {"invalid UTF-8 in a string", bytesFromHex("22 01 FF")},
      {"unbalanced group", bytesFromHex("9B 06")},
      {"nested deeper than 100", nestedGroups(101)},
      {"valid field then garbage", bytesFromHex("22 01 61 0A")},
  };
  for (const auto& c : cases) {
    const auto r = MessageCodec::decodeBinary<QVDocument>(std::string_view(c.bytes));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, CodecError::Kind::MalformedBinary) << c.name;
  }
  // Just inside the limit the same shape decodes and survives a round trip.
  const std::string ok = nestedGroups(98);
  const auto r = MessageCodec::decodeBinary<QVDocument>(std::string_view(ok));
  ASSERT_TRUE(r);
  // The groups belong to an unknown field, so equal bytes also show that unknown groups are kept
  // when a document is read and written.
  EXPECT_EQ(*MessageCodec::encodeBinary(*r), ok);
}

TEST(MessageCodec, UnknownFieldsSurviveBinaryAndAreDroppedByJson) {
  // Field 2 does not exist in a document; field 99 is unknown everywhere.
  const std::string bytes = bytesFromHex("12 03 61 62 63 0A 04 12 02 68 69 98 06 05");
  // The input is field 2 with the text "abc", then a channel whose name is "hi", then 98 06 05,
  // which is field 99 (99 * 8 = 792) with the value 5.
  const auto doc = MessageCodec::decodeBinary<QVDocument>(std::string_view(bytes));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->channels_size(), 1);
  EXPECT_EQ(doc->channels(0).name(), "hi");
  // Known fields come first on the way out, unknown ones after them in arrival order.
  EXPECT_EQ(hexFromBytes(*MessageCodec::encodeBinary(*doc)), "0A 04 12 02 68 69 12 03 61 62 63 98 06 05");
  // JSON has no place for a field without a name, so saving as JSON loses fields 2 and 99 that the
  // binary form carries along.
  EXPECT_EQ(*MessageCodec::encodeJson(*doc), R"({"channels":[{"name":"hi"}]})");

  QVDocument plain;
  plain.add_channels()->set_name("hi");
  // The known content is the same in both, so the difference lies in the unknown fields alone, and
  // messagesEqual has to take them into account.
  EXPECT_FALSE(messagesEqual(*doc, plain));

  // Unknown fields nested inside a field-less member are kept too.
  const auto action = MessageCodec::decodeBinary<QVAutomationAction>(std::string_view(bytesFromHex("12 02 08 07")));
  ASSERT_TRUE(action);
  ASSERT_EQ(action->action_case(), QVAutomationAction::kShowWindow);
  // 12 02 selects the show window member with two bytes of content, and 08 07 in it is a field 1
  // that this member does not define.
  EXPECT_EQ(hexFromBytes(*MessageCodec::encodeBinary(*action)), "12 02 08 07");
}

TEST(MessageCodec, BinaryOneofKeepsTheLaterMemberAndMergesTheSameOne) {
  // The check is a function returning void, as a gtest assertion requires. A failed one leaves
  // just that function, so the loop goes on with the next case.
  struct Case {
    const char* name;
    const char* hex;
    std::function<void(const std::string&)> check;
  };
  const Case cases[] = {
      {"channel then group", "22 00 2A 00",
       [](const std::string& b) {
         auto item = MessageCodec::decodeBinary<QVCommunicationItem>(std::string_view(b));
         ASSERT_TRUE(item);
         // The order of arrival decides, and an empty member counts: 2A 00 has no content but
         // still replaces the channel read before it.
         EXPECT_EQ(item->kind_case(), QVCommunicationItem::kGroup);
       }},
      {"channel twice merges", "22 02 30 01 22 05 1A 03 0A 01 78",
       [](const std::string& b) {
         auto item = MessageCodec::decodeBinary<QVCommunicationItem>(std::string_view(b));
         ASSERT_TRUE(item);
         // The first occurrence sets field 6, typing, and the second brings just the locale. Both
         // are present afterwards, so the second was merged into the first and did not replace it.
         EXPECT_TRUE(item->channel().typing_enabled());
         EXPECT_EQ(item->channel().locale().identifier(), "x");
       }},
      {"message received twice merges keywords", "0A 05 0A 03 12 01 61 0A 05 0A 03 12 01 62",
       [](const std::string& b) {
         auto t = MessageCodec::decodeBinary<QVAutomationTrigger>(std::string_view(b));
         ASSERT_TRUE(t);
         const auto& kw = t->message_received().filter().filter_keywords();
         // Merging appends lists, so the keyword of the second occurrence follows that of the
         // first.
         ASSERT_EQ(kw.size(), 2);
         EXPECT_EQ(kw[0], "a");
         EXPECT_EQ(kw[1], "b");
       }},
      {"message received then webhook", "0A 00 22 00",
       [](const std::string& b) {
         auto t = MessageCodec::decodeBinary<QVAutomationTrigger>(std::string_view(b));
         ASSERT_TRUE(t);
         EXPECT_EQ(t->event_case(), QVAutomationTrigger::kHttpWebhook);
       }},
      {"flash then show", "0A 00 12 00",
       [](const std::string& b) {
         auto a = MessageCodec::decodeBinary<QVAutomationAction>(std::string_view(b));
         ASSERT_TRUE(a);
         EXPECT_EQ(a->action_case(), QVAutomationAction::kShowWindow);
       }},
      {"target channel id then all", "0A 00 12 00",
       [](const std::string& b) {
         auto c = MessageCodec::decodeBinary<QVAutomationAction::ClearTranscript>(std::string_view(b));
         ASSERT_TRUE(c);
         EXPECT_EQ(c->target_case(), QVAutomationAction::ClearTranscript::kAll);
       }},
      {"int then string argument", "08 01 1A 01 61",
       [](const std::string& b) {
         auto a = MessageCodec::decodeBinary<QVOSCArgument>(std::string_view(b));
         ASSERT_TRUE(a);
         // The integer 1 is dropped without an error once the string arrives, since a oneof holds
         // one member at a time.
         EXPECT_EQ(a->value_case(), QVOSCArgument::kStringValue);
       }},
      {"note on then program change", "0A 00 22 00",
       [](const std::string& b) {
         auto e = MessageCodec::decodeBinary<QVMIDIEvent>(std::string_view(b));
         ASSERT_TRUE(e);
         EXPECT_EQ(e->eventType_case(), QVMIDIEvent::kProgramChange);
       }},
  };
  for (const auto& c : cases) {
    // The checks do not know which case they serve, so the trace adds its name to any failure
    // inside them.
    SCOPED_TRACE(c.name);
    c.check(bytesFromHex(c.hex));
  }
}

TEST(MessageCodec, UnnamedEnumNumbersSurvive) {
  // Tags from field 16 on need two bytes: 16 * 8 = 128 is written as 80 01. The value 9 has no
  // name in the enum.
  const auto doc = MessageCodec::decodeBinary<QVDocument>(std::string_view(bytesFromHex("80 01 09")));
  ASSERT_TRUE(doc);
  EXPECT_EQ(static_cast<int>(doc->language_mode()), 9);
  EXPECT_FALSE(document::LanguageMode_IsValid(doc->language_mode()));
  // The number comes back unchanged, so opening and saving a document does not reset a mode this
  // code has no name for.
  EXPECT_EQ(hexFromBytes(*MessageCodec::encodeBinary(*doc)), "80 01 09");

  const auto dest = MessageCodec::decodeBinary<QVOSCDestination>(std::string_view(bytesFromHex("30 05")));
  ASSERT_TRUE(dest);
  EXPECT_EQ(static_cast<int>(dest->transport()), 5);
  // 30 05 is field 6 with the number 5. Without a name for it, JSON carries the bare number, a
  // form the decoder accepts as well.
  EXPECT_EQ(*MessageCodec::encodeJson(*dest), R"({"transport":5})");
}
