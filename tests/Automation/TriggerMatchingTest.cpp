/*
 * Checks how incoming OSC, MIDI, message and webhook events are compared with triggers, and how
 * values from those events end up in texts, URLs and header lines. The matching tests go from
 * address patterns, through argument filters and stored ranges, to MIDI commands. What a pattern
 * captures is carried in an OSC event, whose values are looked up by name, and the placeholder
 * tests put such values into templates. Most tests walk a table of cases, so a new rule is usually
 * one more row. The tests share no state and can run in any order.
 */
#include "Automation/Placeholders.h"
#include "CommonHelpers/OutsideText.h"
#include "Automation/AutomationConversion.h"
#include "Automation/TriggerMatching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel {
namespace {

TEST(OSCAddressMatching, PatternsMatchWholeAddresses) {
  // One row is a pattern, an address and whether the two match. Only the yes or no is compared
  // here; the captured texts have their own test below.
  struct Case {
    const char* pattern;
    const char* address;
    bool matches;
  };
  const Case cases[] = {
      {"/mixer/1/fader", "/mixer/1/fader", true},  {"/mixer/1/fader", "/mixer/1/fade", false},
      {"/*", "/a/b/c", true},                      {"/*", "/", true},
      {"*", "anything at all", true},              {"/mixer/*/fader", "/mixer/12/fader", true},
      {"/mixer/*/fader", "/mixer//fader", true},   {"/mixer/*/fader", "/mixer/1/2/fader", false},
      {"/mixer/*/fader", "/Mixer/1/fader", false}, {"/ch/{n}/mute", "/ch//mute", false},
      {"/cue/{go,stop}", "/cue/go", true},         {"/cue/{go,stop}", "/cue/stop", true},
      {"/cue/{go,stop}", "/cue/pause", false},     {"/cue/{go,}", "/cue/", true},
      {"/a/**", "/a/", true},                      {"/a/**", "/a/b/c", true},
      {"/a/**", "/a", false},                      {"/a/?", "/a/x", true},
      {"/a/?", "/a/xy", false},                    {"/track/[!0-9]", "/track/x", true},
      {"/track/[!0-9]", "/track/5", false},        {"/a[bc", "/ab", true},
      {"/a[bc", "/ac", true},                      {"/a.b", "/axb", false},
      {"/a.b", "/a.b", true},                      {"/a/{x,y}", "/a/x\n", false},
      {"/bad/[z-a]", "/bad/q", false},  // not a valid expression: no crash, no match by expression
      {"/bad/[z-a]", "/bad/[z-a]", true},  // but its own text still matches
      {"/bad/[z-a]", "/bad/[a-z]", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matchOscAddress(QString::fromUtf8(c.address), QString::fromUtf8(c.pattern)).has_value(), c.matches)
        << c.pattern << " vs " << c.address;
}

TEST(OSCAddressMatching, TranslationsAndErrors) {
  // The inner star turns into "[^/]*", where the "*" allows zero characters; this is why an empty
  // segment matches.
  EXPECT_EQ(oscRegularExpression("/mixer/*/fader").expression, "^/mixer/[^/]*/fader$");
  // Braces without a comma are a capture, and its "+" asks for at least one character, so
  // "/ch//mute" does not match this pattern.
  const auto capture = oscRegularExpression("/ch/{n}/mute");
  EXPECT_EQ(capture.expression, "^/ch/([^/]+)/mute$");
  EXPECT_EQ(capture.captureNames, QStringList{"n"});
  // A comma inside the braces makes them a choice. The group is non-capturing, so it takes no
  // position and does not shift the numbers of real captures.
  EXPECT_EQ(oscRegularExpression("/cue/{go,stop}").expression, "^/cue/(?:go|stop)$");
  EXPECT_EQ(oscRegularExpression("/a/**").expression, "^/a/.*$");
  // The OSC negation "!" has to become "^", since inside a set "!" would be an ordinary character
  // to the expression.
  EXPECT_EQ(oscRegularExpression("/track/[!0-9]").expression, "^/track/[^0-9]$");
  EXPECT_FALSE(oscPatternError("/ch/{n}").has_value());
  // The range runs backwards, so the expression does not compile and the pattern reports an error,
  // although the same pattern still matches its own text.
  EXPECT_TRUE(oscPatternError("/bad/[z-a]").has_value());
}

TEST(OSCAddressMatching, CapturesByNameAndPosition) {
  // The one capture can be reached in two ways, by its name "n" and by its position, which counts
  // from 1.
  auto captures = matchOscAddress("/ch/7/mute", "/ch/{n}/mute");
  ASSERT_TRUE(captures);
  EXPECT_EQ(captures->named.at("n"), "7");
  EXPECT_EQ(captures->positional.at(1), "7");
  // With a name used twice, the later capture wins by name, so "x" is "2", while both texts stay
  // available as positions 1 and 2.
  captures = matchOscAddress("/a/1/2", "/a/{x}/{x}");
  ASSERT_TRUE(captures);
  EXPECT_EQ(captures->named.at("x"), "2");
  EXPECT_EQ(captures->positional.at(1), "1");
  EXPECT_EQ(captures->positional.at(2), "2");
  captures = matchOscAddress("/cue/go", "/cue/{go,stop}");
  ASSERT_TRUE(captures);
  EXPECT_TRUE(captures->named.empty() && captures->positional.empty());
  // The pattern's own text is taken as it is, before the expression could capture "{n}".
  captures = matchOscAddress("/ch/{n}", "/ch/{n}");
  ASSERT_TRUE(captures);
  EXPECT_TRUE(captures->named.empty() && captures->positional.empty());
}

TEST(OscTriggerMatching, ArgumentFilters) {
  // Filters are paired with arguments by position: the first argument must be an int32 from 1 to
  // 10, the second may be of any type but has to be there.
  const OSCTrigger trigger{"/x", {{OSCArgumentFilter::Int32Range{1, 10}}, {OSCArgumentFilter::Any{}}}};
  auto message = [](std::vector<OSCArgument> arguments) { return OSCMessage{"/x", std::move(arguments)}; };
  EXPECT_TRUE(matchOscTrigger(trigger, message({OSCArgument::int32(10), OSCArgument::string("x")})));
  // A third argument has no filter and does not prevent the match, so a trigger constrains only
  // the start of the argument list.
  EXPECT_TRUE(matchOscTrigger(trigger, message({OSCArgument::int32(1), OSCArgument::blob("b"), OSCArgument::float32(2)})));
  EXPECT_FALSE(matchOscTrigger(trigger, message({OSCArgument::int32(11), OSCArgument::null()})));
  // The value 5 lies within 1 to 10, but a float32 is not converted for an int32 range.
  EXPECT_FALSE(matchOscTrigger(trigger, message({OSCArgument::float32(5), OSCArgument::null()})));
  // An Any filter still needs an argument to accept; with only one sent, the second filter has
  // nothing and the match fails.
  EXPECT_FALSE(matchOscTrigger(trigger, message({OSCArgument::int32(5)})));

  const OSCArgumentFilter unit{OSCArgumentFilter::Float32Range{0, 1}};
  EXPECT_TRUE(argumentFilterAccepts(unit, OSCArgument::float32(0)));
  EXPECT_TRUE(argumentFilterAccepts(unit, OSCArgument::float32(1)));
  // NaN lies in no range. A check written as "reject if below or above" would let it through,
  // because both comparisons with NaN are false.
  EXPECT_FALSE(argumentFilterAccepts(unit, OSCArgument::float32(std::nanf(""))));
  // Text is compared with regard to case, so "Go" does not accept "go".
  EXPECT_FALSE(argumentFilterAccepts({QStringLiteral("Go")}, OSCArgument::string("go")));
  // The two texts are the same letter, once as a single code point and once as "e" with a
  // combining accent. They must count as equal, so a comparison of raw code units would not do.
  EXPECT_TRUE(argumentFilterAccepts({QString::fromUtf8("\u00e9")}, OSCArgument::string(QString::fromUtf8("e\u0301"))));
  EXPECT_TRUE(argumentFilterAccepts({true}, OSCArgument::boolean(true)));
  // A boolean filter looks at the type as well: the int32 1 is not taken for true.
  EXPECT_FALSE(argumentFilterAccepts({true}, OSCArgument::int32(1)));
}

// A stored range goes through the reading of the document and the matching of a received message.
TEST(OscTriggerMatching, StoredRangesAreInclusiveAndInvertedOrNanRangesMatchNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct IntCase {
    std::int32_t lower, upper, value;
    bool matches;
  };
  // An inverted range such as 5 to 1 accepts neither the 3 between its ends nor the end 5 itself;
  // the ends are not swapped. The row from INT32_MIN to INT32_MAX guards against computing the
  // width of a range in 32 bits, where it would overflow.
  const IntCase ints[] = {
      {1, 5, 1, true},  {1, 5, 5, true},  {1, 5, 0, false}, {1, 5, 6, false},
      {5, 1, 3, false}, {5, 1, 5, false}, {0, 0, 0, true},  {INT32_MIN, INT32_MAX, INT32_MIN, true},
  };
  for (const auto& c : ints) {
    QVOSCTrigger stored;
    stored.set_address_pattern("/x");
    // Adding appends the only filter and sets its lower end. The upper end is then set through
    // index 0, because a second add would create another filter, which would ask for a second
    // argument.
    stored.add_argument_filters()->mutable_int32_range()->set_lower(c.lower);
    stored.mutable_argument_filters(0)->mutable_int32_range()->set_upper(c.upper);
    EXPECT_EQ(matchOscTrigger(oscTriggerFromMessage(stored), OSCMessage{"/x", {OSCArgument::int32(c.value)}}).has_value(),
              c.matches)
        << c.lower << ".." << c.upper << " " << c.value;
  }
  struct FloatCase {
    float lower, upper, value;
    bool matches;
  };
  // One NaN end is enough to make the range match nothing, and so is a NaN value in a proper
  // range. Negative and positive zero compare equal, so -0 to 0 accepts 0, and infinite ends leave
  // a range open for values such as 1e30.
  const FloatCase floats[] = {
      {0.0f, 1.0f, 0.5f, true},  {0.0f, 1.0f, 1.0f, true}, {-0.0f, 0.0f, 0.0f, true}, {1.0f, 0.0f, 0.5f, false},
      {nan, 1.0f, 0.5f, false},  {0.0f, nan, 0.5f, false}, {nan, nan, 0.5f, false},   {0.0f, 1.0f, nan, false},
      {-inf, inf, 1e30f, true},  {inf, -inf, 0.0f, false},
  };
  for (const auto& c : floats) {
    QVOSCTrigger stored;
    stored.set_address_pattern("/x");
    stored.add_argument_filters()->mutable_float32_range()->set_lower(c.lower);
    stored.mutable_argument_filters(0)->mutable_float32_range()->set_upper(c.upper);
    // Both steps are covered at once: a range that was lost or reordered while the stored trigger
    // is read would show up here as a wrong match.
    EXPECT_EQ(matchOscTrigger(oscTriggerFromMessage(stored), OSCMessage{"/x", {OSCArgument::float32(c.value)}}).has_value(),
              c.matches)
        << c.lower << ".." << c.upper << " " << c.value;
  }
}

TEST(OSCAddressMatching, CompiledPatternAgreesWithOneOffMatching) {
  // A pattern object can be matched repeatedly, and its captures must equal those of the free
  // function that takes the pattern as text, so the two ways cannot drift apart.
  const OSCAddressPattern pattern(QStringLiteral("/ch/{n}/fader"));
  EXPECT_FALSE(pattern.error());
  const auto captures = pattern.match(QStringLiteral("/ch/3/fader"));
  ASSERT_TRUE(captures);
  EXPECT_EQ(captures->named.at("n"), "3");
  EXPECT_EQ(captures, matchOscAddress(QStringLiteral("/ch/3/fader"), QStringLiteral("/ch/{n}/fader")));
  EXPECT_FALSE(pattern.match(QStringLiteral("/ch/3/mute")));
  // A pattern that does not compile still gives a usable object: it carries the error, and
  // matching "/bad/q" with it yields nothing.
  EXPECT_TRUE(OSCAddressPattern(QStringLiteral("/bad/[z-a]")).error());
  EXPECT_FALSE(OSCAddressPattern(QStringLiteral("/bad/[z-a]")).match(QStringLiteral("/bad/q")));
}

TEST(MidiTriggerMatching, DevicesChannelsAndWildcards) {
  // Both identifiers have number 42 and differ only in name, which separates the effect of the
  // name from that of the number.
  const MIDIDeviceIdentifier pad{42, "Pad"};
  const MIDIDeviceIdentifier renamed{42, "Other name"};
  // Velocity 0 in a note-on trigger stands for any velocity, while 100 in the next trigger asks
  // for exactly 100. The channel of a note is not compared: this trigger is on channel 0 and takes
  // a note on channel 5.
  const AutomationTrigger anyVelocity{MIDICommand{pad, MIDIEvent::noteOn(0, 60, 0)}};
  const AutomationTrigger exactVelocity{MIDICommand{pad, MIDIEvent::noteOn(0, 60, 100)}};
  const AutomationTrigger controlSet{MIDICommand{pad, MIDIEvent::controlChange(1, 7, MIDIControlChange::Set{64})}};
  // A trigger without a device matches nothing, not even a command that has no device either.
  const AutomationTrigger noDevice{MIDICommand{std::nullopt, MIDIEvent::noteOn(0, 60, 0)}};
  struct Case {
    // The row only refers to its trigger, so the triggers have to be declared before the table and
    // outlive it.
    const AutomationTrigger& trigger;
    MIDICommand command;
    bool matches;
  };
  // For the control change the value and both numbers count: Set 65 fails against Set 64, and a
  // first number of 2 fails against 1. An incoming device with an empty name is still accepted for
  // "Pad", unlike one with a different name.
  const Case cases[] = {
      // The device is its name (client and port); its sequencer number changes on replugging.
      {anyVelocity, {renamed, MIDIEvent::noteOn(5, 60, 12)}, false},
      {anyVelocity, {MIDIDeviceIdentifier{42, ""}, MIDIEvent::noteOn(5, 60, 12)}, true},
      {anyVelocity, {pad, MIDIEvent::noteOff(5, 60, 12)}, false},
      {anyVelocity, {pad, MIDIEvent::noteOn(5, 61, 12)}, false},
      {anyVelocity, {MIDIDeviceIdentifier{43, "Pad"}, MIDIEvent::noteOn(0, 60, 1)}, true},
      {anyVelocity, {std::nullopt, MIDIEvent::noteOn(0, 60, 1)}, false},
      {exactVelocity, {pad, MIDIEvent::noteOn(3, 60, 100)}, true},
      {exactVelocity, {pad, MIDIEvent::noteOn(3, 60, 99)}, false},
      {controlSet, {pad, MIDIEvent::controlChange(1, 7, MIDIControlChange::Set{64})}, true},
      {controlSet, {pad, MIDIEvent::controlChange(1, 7, MIDIControlChange::Set{65})}, false},
      {controlSet, {pad, MIDIEvent::controlChange(2, 7, MIDIControlChange::Set{64})}, false},
      {noDevice, {std::nullopt, MIDIEvent::noteOn(0, 60, 1)}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(midiTriggerMatches(cases[i].trigger, cases[i].command), cases[i].matches) << "case " << i;
}

TEST(AutomationEvents, OscEventValues) {
  // The message has two arguments, and the captures are filled by hand with a name that looks like
  // a third argument, to show which source is asked first.
  OSCAutomationEvent osc{OSCMessage{"/fader", {OSCArgument::float32(0.5f), OSCArgument::string("x")}}, "127.0.0.1", 9000, {}};
  osc.captured.named["arg3"] = "captured";
  osc.captured.positional[1] = "first";
  const AutomationEvent event{osc};
  // For an OSC event "value" is the first argument, and "arg2" the second, so argument names count
  // from 1 and "arg0" names nothing.
  EXPECT_EQ(event.valueFor("value"), "0.5");
  EXPECT_EQ(event.valueFor("arg2"), "x");
  EXPECT_EQ(event.valueFor("arg3"), "captured");  // beyond the arguments: falls through to captures
  EXPECT_EQ(event.valueFor("arg0"), std::nullopt);
  // The raw form is the address, a space and the arguments, with strings in quotes to tell them
  // from numbers.
  EXPECT_EQ(event.valueFor("raw"), "/fader 0.5 \"x\"");
  EXPECT_EQ(event.valueFor("address"), "/fader");
  EXPECT_EQ(event.valueFor("1"), "first");
  // A position is read as a number and not compared as text, so "+1" finds the same capture as
  // "1".
  EXPECT_EQ(event.valueFor("+1"), "first");
  EXPECT_EQ(event.valueFor("Value"), std::nullopt);
  const AutomationEvent bare{OSCAutomationEvent{OSCMessage{"/go", {}}, "h", 1, {}}};
  EXPECT_EQ(bare.valueFor("value"), std::nullopt);
  // The space after the address stays even when no arguments follow, so the raw text of a bare
  // message is "/go " and not "/go".
  EXPECT_EQ(bare.valueFor("raw"), "/go ");
}

TEST(AutomationEvents, MidiMessageAndWebhookValues) {
  const MIDIDeviceIdentifier pad{42, "Pad"};
  const AutomationEvent on{MIDIAutomationEvent{{pad, MIDIEvent::noteOn(0, 60, 100)}}};
  EXPECT_EQ(on.valueFor("channel"), "0");
  EXPECT_EQ(on.valueFor("note"), "60");
  EXPECT_EQ(on.valueFor("velocity"), "100");
  // For a note-on, "value" is another name for the velocity.
  EXPECT_EQ(on.valueFor("value"), "100");
  const MIDICommand offCommand{pad, MIDIEvent::noteOff(0, 60, 100)};
  const AutomationEvent off{MIDIAutomationEvent{offCommand}};
  // A note-off answers none of the note names, even though its event was built with a note and a
  // velocity; only the raw description is available.
  for (const char* name : {"note", "channel", "velocity", "value"}) EXPECT_EQ(off.valueFor(name), std::nullopt) << name;
  EXPECT_EQ(off.valueFor("raw"), offCommand.description());
  const AutomationEvent cc{MIDIAutomationEvent{{pad, MIDIEvent::controlChange(0, 7, MIDIControlChange::Set{64})}}};
  // The value of a control change is its description, built by the same function that is called
  // here, so the test does not fix the wording.
  EXPECT_EQ(cc.valueFor("value"), controlChangeValueDescription(MIDIControlChange::Set{64}));

  const AutomationEvent message{MessageAutomationEvent{"fire on deck", QUuid::createUuid(), "Bridge"}};
  EXPECT_EQ(message.valueFor("value"), "fire on deck");
  EXPECT_EQ(message.valueFor("raw"), "fire on deck");
  EXPECT_EQ(message.valueFor("source.channel"), "Bridge");
  const AutomationEvent unnamed{MessageAutomationEvent{"t", std::nullopt, std::nullopt}};
  // A message without a channel name gives no value at all, which differs from an empty text.
  EXPECT_EQ(unnamed.valueFor("source.channel"), std::nullopt);

  const AutomationEvent hook{WebhookAutomationEvent{"door", "open", "POST", {{"who", "me"}}}};
  EXPECT_EQ(hook.valueFor("value"), "open");
  EXPECT_EQ(hook.valueFor("body"), "open");
  EXPECT_EQ(hook.valueFor("method"), "POST");
  EXPECT_EQ(hook.valueFor("path"), "door");
  // The part after "query." is looked up among the request's query parameters; a parameter that
  // was not sent gives no value.
  EXPECT_EQ(hook.valueFor("query.who"), "me");
  EXPECT_EQ(hook.valueFor("query.other"), std::nullopt);
  const AutomationEvent noBody{WebhookAutomationEvent{"door", std::nullopt, "POST", {}}};
  EXPECT_EQ(noBody.valueFor("value"), std::nullopt);
}

// Only names an event defines, or this event answers, are placeholders; every other brace is
// the text's own (JSON, a literal "{x}") and stays as written.
TEST(Placeholders, FilledLeftToRightAndLiterally) {
  // The query parameter holds "{a}" on purpose: if inserted text were searched again, its braces
  // could be taken for a placeholder.
  const AutomationEvent event{WebhookAutomationEvent{"p", "1", "POST", {{"b", "{a}"}}}};
  CapturedValues captured;
  captured.named[QStringLiteral("n")] = QStringLiteral("7");
  captured.positional[1] = QStringLiteral("7");
  const AutomationEvent osc{OSCAutomationEvent{OSCMessage{"/ch/7", {}}, "127.0.0.1", 9000, captured}};
  struct Case {
    const char* text;
    const AutomationEvent* event;
    const char* expected;
  };
  // There are three outcomes: a known name with a value is replaced, a known name without one
  // becomes empty, and an unknown name stays with its braces. In the OSC row "{arg1}" is known but
  // the message has no arguments, so nothing stands between two slashes, and "/ch/7" adds its own:
  // "7/7/7/" + "" + "/" + "/ch/7" gives "7/7/7///ch/7".
  const Case cases[] = {
      {"x{value}-{query.other}y", &event, "x1-y"},  // a defined name the event lacks: empty
      {"{} and {value", &event, "{} and {value"},
      {"{{value}}", &event, "{1}"},
      {"{value}", nullptr, ""},
      {"{query.b}", &event, "{a}"},  // inserted text is not searched again
      {"{missing} {Value} { value }", &event, "{missing} {Value} { value }"},
      {"{\"text\":\"hello\"}", &event, "{\"text\":\"hello\"}"},
      {"{\"text\":\"hello {value}\"}", &event, "{\"text\":\"hello 1\"}"},
      {"[{\"x\":1},{\"y\":{\"z\":{value}}}]", &event, "[{\"x\":1},{\"y\":{\"z\":1}}]"},
      {"{n}/{1}/{+1}/{arg1}/{address}", &osc, "7/7/7///ch/7"},  // a capture named by the trigger
      {"{n}/{1}/{arg1}", nullptr, "{n}//"},  // without the event "n" names nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolvePlaceholders(c.text, c.event ? std::optional(*c.event) : std::nullopt), c.expected) << c.text;
  // Placeholders are filled in string arguments only; a blob is binary data and keeps its bytes
  // even if they spell a placeholder.
  EXPECT_EQ(resolvingPlaceholders(OSCArgument::blob("{value}"), event), OSCArgument::blob("{value}"));
  EXPECT_EQ(resolvingPlaceholders(OSCArgument::string("v={value}"), event), OSCArgument::string("v=1"));
  EXPECT_EQ(resolvingPlaceholders(OSCArgument::string("{\"cue\":{value}}"), event), OSCArgument::string("{\"cue\":1}"));
  // The lowest 64-bit value has no positive counterpart, so a parser that reads the digits first
  // and negates afterwards would fail here. One past the highest value and trailing characters
  // both give no number.
  EXPECT_EQ(parseDecimalInteger("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parseDecimalInteger("9223372036854775808"), std::nullopt);
  EXPECT_EQ(parseDecimalInteger("1x"), std::nullopt);
}

// A template that repeats an outside value cannot make a text beyond the outside-text bound:
// the result is its start, cut at a character.
TEST(Placeholders, ARepeatedLargeValueIsBounded) {
  const QString value(10000, QChar(0x20AC));  // "€", three bytes each: the bound falls inside one
  const AutomationEvent event{WebhookAutomationEvent{"p", value, "POST", {}}};
  // Unbounded, the result would be 5000 times 30,000 bytes, or 150 million bytes.
  const QString repeated = QStringLiteral("{value}").repeated(5000);
  const QString result = resolvePlaceholders(repeated, event);
  EXPECT_LE(static_cast<std::size_t>(result.toUtf8().size()), OutsideText::kTextLimit);
  // Exactly one byte is left unused: the limit is one more than a multiple of three, and a last
  // character cut after its first byte has to be dropped whole.
  EXPECT_EQ(static_cast<std::size_t>(result.toUtf8().size()), OutsideText::kTextLimit - 1);
  EXPECT_TRUE(result.startsWith(value + value)) << "the first values come whole";
  // U+FFFD would appear if the text were cut in the middle of a character's bytes and then
  // decoded.
  EXPECT_FALSE(result.contains(QChar(0xFFFD)));
  EXPECT_EQ(resolvePlaceholders(QStringLiteral("a{value}"), AutomationEvent{WebhookAutomationEvent{"p", "b", "POST", {}}}),
            QStringLiteral("ab"));
}

// What a value does to an HTTP action's URL: it stays one encoded component where its
// placeholder stands, and never reaches the scheme, the host or the path's structure.
TEST(Placeholders, UrlTemplatesEncodeValuesAsComponents) {
  auto event = [](const char* body) {
    return std::optional(AutomationEvent{WebhookAutomationEvent{"p", QString::fromUtf8(body), "POST", {}}});
  };
  struct Case {
    const char* url;
    const char* value;
    const char* expected;  // nullptr: refused
  };
  // Encoding keeps a value in its place: the slash of "a/b?c=d" becomes %2F and opens no new
  // segment, and "&" becomes %26 and starts no new parameter. A value of "." or ".." as a whole
  // segment is refused instead, since dots are not changed by encoding and would still move the
  // path. Placeholders in the scheme, the host or the user part refuse the whole URL.
  const Case cases[] = {
      {"http://127.0.0.1:8080/say?text={value}", "please evacuate the hall & exit#2",
       "http://127.0.0.1:8080/say?text=please%20evacuate%20the%20hall%20%26%20exit%232"},
      {"http://h/items/{value}/show", "a/b?c=d", "http://h/items/a%2Fb%3Fc%3Dd/show"},
      {"http://h/q?a={value}&b=2", "1&b=3", "http://h/q?a=1%26b%3D3&b=2"},
      {"http://h/p#{value}", "x#y", "http://h/p#x%23y"},
      {"https://h/{value}", "\u00e9t\u00e9", "https://h/%C3%A9t%C3%A9"},
      {"http://h/files/{value}", "..", nullptr},
      {"http://h/files/{value}/x", ".", nullptr},
      {"http://h/files/../{value}", "a", "http://h/files/../a"},  // the template's own segments stay
      {"http://{value}/path", "evil.example", nullptr},
      {"{value}://h/path", "file", nullptr},
      {"http://user:{value}@h/", "secret", nullptr},
      {"http://h/plain", "ignored", "http://h/plain"},
  };
  for (const auto& c : cases) {
    const auto resolved = resolveURLTemplate(QString::fromUtf8(c.url), event(c.value));
    if (!c.expected) {
      EXPECT_FALSE(resolved) << c.url << " with " << c.value;
      continue;
    }
    // The message after the assertion is evaluated only when it fails, so error() is not called on
    // a result that holds a URL.
    ASSERT_TRUE(resolved) << c.url << ": " << resolved.error().toStdString();
    EXPECT_EQ(*resolved, QString::fromUtf8(c.expected)) << c.url;
  }
}

TEST(Placeholders, HeaderValuesLoseLineBreaksAndNul) {
  const AutomationEvent injected{WebhookAutomationEvent{"p", QStringLiteral("v\r\nX-Injected: yes"), "POST", {}}};
  // Only the line break goes, and the rest of the value stays in the same header:
  // "v\r\nX-Injected: yes" ends up as "vX-Injected: yes" after "Bearer ".
  EXPECT_EQ(resolveHeaderValue(QStringLiteral("Bearer {value}"), injected), QStringLiteral("Bearer vX-Injected: yes"));
  // The length 5 is given because the text contains a NUL, at which the conversion would otherwise
  // stop after "a".
  const AutomationEvent nul{WebhookAutomationEvent{"p", QString::fromUtf16(u"a\0b\nc", 5), "POST", {}}};
  EXPECT_EQ(resolveHeaderValue(QStringLiteral("{value}"), nul), QStringLiteral("abc"));
  // The template's own text is stripped as well, not just inserted values, and this also happens
  // when there is no event.
  EXPECT_EQ(resolveHeaderValue(QStringLiteral("stored\r\nline"), std::nullopt), QStringLiteral("storedline"));
  // Other control characters go too (no server takes them in a header); a tab stays, and a
  // header is no JSON: quotes and braces are sent as they are.
  const AutomationEvent controls{WebhookAutomationEvent{"p", QString::fromUtf16(u"a\u0001b\tc\u007f\"d\""), "POST", {}}};
  EXPECT_EQ(resolveHeaderValue(QStringLiteral("{x} {value}"), controls), QStringLiteral("{x} ab\tc\"d\""));
}

}  // namespace
}  // namespace quorvel
