/*
 * Checks the value types behind OSC and MIDI control: the text they show, when two of them are
 * equal, and how MIDI fields hold their ranges. Most tests are tables of a value and its exact
 * text, so a change in wording or number format fails here. Equality follows the numbers held,
 * with the usual floating-point rules for NaN and negative zero.
 */
#include "Control/DestinationHealth.h"
#include "Control/FloatText.h"
#include "Control/MIDIValues.h"
#include "Control/OSCMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel {
namespace {

TEST(OSCValues, MessageDescriptions) {
  EXPECT_EQ((OSCMessage{"/a", {}}.description()), "/a");
  OSCMessage message{"/a",
                     {OSCArgument::int32(1), OSCArgument::string("x y"), OSCArgument::float32(0.5f),
                      OSCArgument::boolean(true)}};
  // Strings are quoted in the description, which keeps "x y" recognisable as one argument among
  // others separated by spaces.
  EXPECT_EQ(message.description(), "/a 1 \"x y\" 0.5 true");
}

TEST(OSCValues, ArgumentTexts) {
  struct Case {
    OSCArgument argument;
    QString description;
    QString stringValue;
  };
  // The two texts differ only for strings, which are quoted in the description and bare in
  // stringValue. Whole floats keep ".0" to stand apart from integers, and 0.1f prints as 0.1
  // without the digits of its binary rounding.
  const Case cases[] = {
      {OSCArgument::int32(-5), "-5", "-5"},
      {OSCArgument::float32(1.0f), "1.0", "1.0"},
      {OSCArgument::float32(0.25f), "0.25", "0.25"},
      {OSCArgument::float32(100.0f), "100.0", "100.0"},
      {OSCArgument::float32(0.1f), "0.1", "0.1"},
      {OSCArgument::float32(-2.5f), "-2.5", "-2.5"},
      {OSCArgument::string(""), "\"\"", ""},
      {OSCArgument::string("hi"), "\"hi\"", "hi"},
      {OSCArgument::boolean(false), "false", "false"},
      {OSCArgument::blob(QByteArray()), "blob(0 bytes)", "blob(0 bytes)"},
      {OSCArgument::blob(QByteArray(1, 'x')), "blob(1 bytes)", "blob(1 bytes)"},
      {OSCArgument::impulse(), "impulse", "impulse"},
      {OSCArgument::null(), "null", "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.argument.description(), c.description);
    EXPECT_EQ(c.argument.stringValue(), c.stringValue);
  }
}

TEST(OSCValues, FloatEqualityIsNumeric) {
  EXPECT_EQ(OSCArgument::float32(0.0f), OSCArgument::float32(-0.0f));
  // The two zeros differ in their sign bit but compare equal, so they must hash alike; otherwise a
  // QHash or QSet could hold both as separate keys.
  EXPECT_EQ(qHash(OSCArgument::float32(0.0f)), qHash(OSCArgument::float32(-0.0f)));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(OSCArgument::float32(nan) == OSCArgument::float32(nan));
  OSCMessage a{"/n", {OSCArgument::float32(nan)}};
  // One NaN argument makes the whole message unequal to itself, so a comparison cannot take a
  // shortcut for the same object.
  EXPECT_FALSE(a == a);
  // The type is part of the value: 1 and 1.0 are different arguments.
  EXPECT_FALSE(OSCArgument::int32(1) == OSCArgument::float32(1.0f));
  EXPECT_EQ(OSCArgument::blob("ab"), OSCArgument::blob("ab"));
}

TEST(OSCValues, HealthStatusText) {
  EXPECT_EQ((DestinationHealth::Status{DestinationHealth::State::degraded, 1}.text()), "Degraded (1 failures)");
  EXPECT_EQ((DestinationHealth::Status{DestinationHealth::State::degraded, 3}.text()), "Degraded (3 failures)");
  EXPECT_EQ(DestinationHealth{}.status.text(), "Unknown");
}

TEST(MIDIValues, Descriptions) {
  struct Case {
    MIDICommand command;
    QString text;
  };
  // Channels are stored from 0 and shown from 1, so 15 reads as Channel 16. A Note On with
  // velocity 0 leaves the velocity out. A missing device reads "Unknown", while a device with an
  // empty name still shows its number, after a space.
  const Case cases[] = {
      {{std::nullopt, MIDIEvent::noteOn(0, 60, 0)}, "Unknown Note On; Channel 1; Note 60"},
      {{std::nullopt, MIDIEvent::noteOn(0, 60, 100)}, "Unknown Note On; Channel 1; Note 60; Velocity 100"},
      {{std::nullopt, MIDIEvent::noteOff(1, 61, 64)}, "Unknown Note Off; Channel 2; Note 61; Velocity 64"},
      {{std::nullopt, MIDIEvent::controlChange(0, 7, MIDIControlChange::Ramp{0, 127, 1.0})},
       "Unknown Control Change; Channel 1; Control 7; Value Ramp from 0 to 127 over 1.0s"},
      {{std::nullopt, MIDIEvent::controlChange(0, 7, MIDIControlChange::Ramp{0, 1, 2.25})},
       "Unknown Control Change; Channel 1; Control 7; Value Ramp from 0 to 1 over 2.25s"},
      {{std::nullopt, MIDIEvent::controlChange(3, 1, MIDIControlChange::Set{300})},
       "Unknown Control Change; Channel 4; Control 1; Value Set to 300"},
      {{MIDIDeviceIdentifier{1234, ""}, MIDIEvent::programChange(0, 5)}, " (1234) Program Change; Channel 1; Program 5"},
      {{MIDIDeviceIdentifier{7, "Pad"}, MIDIEvent::programChange(15, 127)}, "Pad (7) Program Change; Channel 16; Program 127"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.command.description(), c.text);
}

TEST(MIDIValues, FieldsClampOnEveryStore) {
  MIDINoteOn on;
  on.channel = 20;
  EXPECT_EQ(on.channel.value(), 16);
  EXPECT_EQ(MIDIEvent{on}.description(), "Note On; Channel 17; Note 0");
  on.channel = -1;
  EXPECT_EQ(on.channel.value(), 0);
  // The field clamps on plain assignment, not only in the factories: 200 is stored as 127.
  on.velocity = 200;
  EXPECT_EQ(on.velocity.value(), 127);
  EXPECT_EQ(MIDIEvent::programChange(99, -4), MIDIEvent::programChange(16, 0));
}

TEST(MIDIValues, DisplayNameAndEquality) {
  EXPECT_EQ(midiDisplayName(std::nullopt), "Unknown");
  // Without a name the number stands in, with no brackets, unlike in the command's description.
  EXPECT_EQ(midiDisplayName(MIDIDeviceIdentifier{1234, ""}), "1234");
  EXPECT_EQ(midiDisplayName(MIDIDeviceIdentifier{1234, "Keys"}), "Keys");
  MIDICommand a{MIDIDeviceIdentifier{1, "A"}, MIDIEvent::noteOn(0, 1, 1)};
  MIDICommand b{MIDIDeviceIdentifier{1, "B"}, MIDIEvent::noteOn(0, 1, 1)};
  // Both devices have number 1, so the name alone makes the commands differ.
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(MIDIEvent::noteOn(0, 1, 1) == MIDIEvent::noteOff(0, 1, 1));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  MIDIEvent ramp = MIDIEvent::controlChange(0, 1, MIDIControlChange::Ramp{0, 1, nan});
  // A NaN duration makes the ramp unequal to itself, as it does for OSC floats.
  EXPECT_FALSE(ramp == ramp);
}

// Whole doubles keep one decimal, the form that ramp durations such as "1.0s" show.
TEST(FloatText, DoubleForms) {
  EXPECT_EQ(doubleText(1.0), "1.0");
  EXPECT_EQ(doubleText(0.5), "0.5");
  EXPECT_EQ(doubleText(-3.0), "-3.0");
}

}  // namespace
}  // namespace quorvel
