/*
 * Drives MIDIHelper against an in-memory transport, and checks the byte conversion and the
 * ALSA-backed transport separately. The fixture moves the fake transport into the helper but keeps
 * a shared pointer to its state, so connections and sent bytes can still be inspected. Incoming
 * batches run through the stored receive handler on a separate thread and end up in the fixture's
 * list of received commands, which tests wait for. Outgoing commands are awaited to completion
 * before the recorded bytes are read. One mutex guards the state shared between the test and the
 * helper's threads.
 */
#include "Control/MIDIHelper.h"
#include "Control/MIDIConversion.h"
#include "Control/RtMidiTransport.h"
#include "OSCTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace quorvel {
namespace {

// A MIDI layer in memory: connections, sends, and a way to play incoming batches.
class FakeMIDITransport : public MIDITransport {
 public:
  // Lives outside the transport because the helper takes ownership of the transport, while the
  // test still needs the records. Hold the mutex for each access, since the helper may call the
  // transport from a runtime thread.
  struct State {
    std::mutex mutex;
    bool failStart = false;
    bool failOutputs = false;
    int starts = 0;
    std::map<QString, std::pair<std::vector<MIDIDeviceIdentifier>, ReceiveHandler>> inputs;
    std::map<QString, MIDIDeviceIdentifier> outputs;
    std::vector<std::pair<QString, MIDIBytes>> sent;
  };
  explicit FakeMIDITransport(std::shared_ptr<State> state) : state_(std::move(state)) {}

  tl::expected<void, MIDIError> start() override {
    std::lock_guard lock(state_->mutex);
    ++state_->starts;
    if (state_->failStart) return tl::unexpected(MIDIError{"no sequencer"});
    return {};
  }
  std::vector<MIDIEndpoint> inputEndpoints() override { return {{1, "Pad", "Pad"}}; }
  std::vector<MIDIEndpoint> outputEndpoints() override { return {{2, "Synth", "Synth"}}; }
  tl::expected<void, MIDIError> addInputConnection(const QString& tag, const std::vector<MIDIDeviceIdentifier>& devices,
                                                   ReceiveHandler handler) override {
    std::lock_guard lock(state_->mutex);
    // A second connection under the same tag replaces the devices and the handler of the first.
    state_->inputs[tag] = {devices, std::move(handler)};
    return {};
  }
  void removeInputConnection(const QString& tag) override {
    std::lock_guard lock(state_->mutex);
    state_->inputs.erase(tag);
  }
  bool hasOutputConnection(const QString& tag) override {
    std::lock_guard lock(state_->mutex);
    return state_->outputs.count(tag) > 0;
  }
  tl::expected<void, MIDIError> addOutputConnection(const QString& tag, const MIDIDeviceIdentifier& device) override {
    std::lock_guard lock(state_->mutex);
    if (state_->failOutputs) return tl::unexpected(MIDIError{"gone"});
    state_->outputs[tag] = device;
    return {};
  }
  tl::expected<void, MIDIError> send(const QString& tag, const MIDIBytes& message) override {
    std::lock_guard lock(state_->mutex);
    state_->sent.emplace_back(tag, message);
    return {};
  }
  QString outputDescription(const QString& tag) override { return tag; }

 private:
  std::shared_ptr<State> state_;
};

// Owns the runtime, the helper and the observed state for one test. The command handler appends to
// a plain vector without a lock, so tests read it only after waiting for the expected size.
struct MIDIFixture {
  ActorRuntime runtime{2};
  std::shared_ptr<FakeMIDITransport::State> state = std::make_shared<FakeMIDITransport::State>();
  std::shared_ptr<MIDIHelper> helper;
  QObject context;
  std::vector<MIDICommand> received;

  explicit MIDIFixture(bool disabled = false) {
    helper = MIDIHelper::create(runtime, std::make_unique<FakeMIDITransport>(state), disabled);
    helper->setCommandHandler(&context, [this](const MIDICommand& c) { received.push_back(c); });
  }
  // Shutdown is awaited while the runtime still runs, then the helper is released, and the runtime
  // stops last. Leaving the helper to member destruction would destroy the context and the
  // received list before it, as they are declared later.
  ~MIDIFixture() {
    test::awaitVoid([this](auto done) { helper->shutdown(done); });
    helper.reset();
    runtime.stop();
  }
  // Plays a batch as the MIDI layer would, from its own thread.
  bool play(const QString& tag, std::optional<MIDIEndpoint> source, std::vector<MIDIBytes> batch) {
    // The handler is copied under the lock and called after the lock is released. A handler that
    // led back to the transport on the same thread, for example to remove its connection, would
    // otherwise lock a non-recursive mutex twice.
    MIDITransport::ReceiveHandler handler;
    {
      std::lock_guard lock(state->mutex);
      auto it = state->inputs.find(tag);
      if (it == state->inputs.end()) return false;
      handler = it->second.second;
    }
    // Joining means the handler has returned when play returns, but not that the command has
    // reached the received list; tests still have to wait for that.
    std::thread([handler, source, batch] { handler(source, batch); }).join();
    return true;
  }
  std::vector<MIDIBytes> sentBytes() {
    std::lock_guard lock(state->mutex);
    std::vector<MIDIBytes> list;
    for (const auto& [tag, bytes] : state->sent) list.push_back(bytes);
    return list;
  }
  // Blocks until the helper reports the command done, so sentBytes can be called right afterwards,
  // even for a ramp that takes time.
  void send(const MIDICommand& command) { test::awaitVoid([&](auto done) { helper->send(command, done); }); }
};

const MIDIDeviceIdentifier kPad{1, "Pad"};
const MIDIDeviceIdentifier kSynth{2, "Synth"};

TEST(MIDIConversion, InputAndOutputTables) {
  struct Case {
    MIDIBytes bytes;
    std::optional<MIDIEvent> event;
  };
  // The high half of the status byte gives the kind and the low half the channel, counted from 0:
  // 0x93 is a note on for channel 3, 0x8F a note off for channel 15.
  const Case cases[] = {
      {{0x90, 60, 0}, MIDIEvent::noteOn(0, 60, 0)},  // velocity 0 stays a note on
      {{0x93, 61, 100}, MIDIEvent::noteOn(3, 61, 100)},
      {{0x8F, 1, 64}, MIDIEvent::noteOff(15, 1, 64)},
      {{0xB0, 7, 99}, MIDIEvent::controlChange(0, 7, MIDIControlChange::Set{99})},
      {{0xC2, 5}, MIDIEvent::programChange(2, 5)},
      {{0xE0, 0, 64}, std::nullopt},  // pitch bend
      {{0xF8}, std::nullopt},
      {{0x90, 60}, std::nullopt},  // truncated
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(midiEvent(c.bytes), c.event);
  // Values out of range are limited when written, not wrapped: channel 16 becomes 15, giving
  // status 0x9F, and a controller value of 300 becomes 127.
  EXPECT_EQ(midiBytes(MIDIEvent::noteOn(16, 60, 0)), (MIDIBytes{0x9F, 60, 0}));
  EXPECT_EQ(midiBytes(MIDIEvent::controlChange(0, 7, MIDIControlChange::Set{300})), (MIDIBytes{0xB0, 7, 127}));
  EXPECT_EQ(midiBytes(MIDIEvent::programChange(1, 9)), (MIDIBytes{0xC1, 9}));
}

TEST(MIDIHelper, ReceivesOnlyChannelVoiceEventsInOrder) {
  MIDIFixture fixture;
  test::awaitVoid([&](auto done) { fixture.helper->updateInputConnection({kPad, kPad}, done); });
  {
    std::lock_guard lock(fixture.state->mutex);
    ASSERT_EQ(fixture.state->inputs[MIDIHelper::kReceiveTag].first.size(), 1u);  // duplicates merge
  }
  // The pitch bend in the middle is dropped without disturbing its neighbours, so this batch
  // yields two commands and the next one the third.
  ASSERT_TRUE(fixture.play(MIDIHelper::kReceiveTag, MIDIEndpoint{1, "Pad", "Pad"},
                           {{0x90, 60, 0}, {0xE0, 0, 64}, {0xB1, 7, 10}}));
  // A batch without a source still produces a command, only with no device in it.
  ASSERT_TRUE(fixture.play(MIDIHelper::kReceiveTag, std::nullopt, {{0xC0, 3}}));
  ASSERT_TRUE(test::waitFor([&] { return fixture.received.size() == 3; }));
  EXPECT_EQ(fixture.received[0], (MIDICommand{kPad, MIDIEvent::noteOn(0, 60, 0)}));
  EXPECT_EQ(fixture.received[1], (MIDICommand{kPad, MIDIEvent::controlChange(1, 7, MIDIControlChange::Set{10})}));
  EXPECT_EQ(fixture.received[2], (MIDICommand{std::nullopt, MIDIEvent::programChange(0, 3)}));
}

TEST(MIDIHelper, LearnTakesTheFirstConvertibleBatch) {
  MIDIFixture fixture;
  // The outer optional tells whether the callback ran at all, the inner one whether it brought an
  // event.
  std::optional<std::optional<MIDIEvent>> first, second;
  fixture.helper->learnMIDICommand(kPad, [&](auto event) { first = event; });
  fixture.helper->learnMIDICommand(kPad, [&](auto event) { second = event; });
  // Starting the second learn ends the first one, whose callback runs with no event instead of
  // being left waiting.
  ASSERT_TRUE(test::waitFor([&] { return first.has_value(); }));
  EXPECT_FALSE(first->has_value());
  // The batch begins with a pitch bend and is passed over whole, although its second message would
  // convert. Had that note been taken, the result below would be note 1 and not note 62.
  ASSERT_TRUE(fixture.play(MIDIHelper::kLearnTag, std::nullopt, {{0xE0, 0, 64}, {0x90, 1, 1}}));  // ignored batch
  ASSERT_TRUE(fixture.play(MIDIHelper::kLearnTag, std::nullopt, {{0x90, 62, 80}}));
  ASSERT_TRUE(test::waitFor([&] { return second.has_value(); }));
  EXPECT_EQ(*second, MIDIEvent::noteOn(0, 62, 80));
  std::lock_guard lock(fixture.state->mutex);
  // A finished learn removes its input connection, so later input cannot reach the callback again.
  EXPECT_EQ(fixture.state->inputs.count(MIDIHelper::kLearnTag), 0u);
}

TEST(MIDIHelper, OutputConnectionsAreMadeOncePerDevice) {
  MIDIFixture fixture;
  fixture.send({kSynth, MIDIEvent::noteOn(0, 60, 0)});
  // Channel 20 is limited to 15 and program 200 to 127, hence the bytes 0xCF, 127.
  fixture.send({kSynth, MIDIEvent::programChange(20, 200)});
  fixture.send({std::nullopt, MIDIEvent::noteOn(0, 1, 1)});  // no device: nothing sent
  EXPECT_EQ(fixture.sentBytes(), (std::vector<MIDIBytes>{{0x90, 60, 0}, {0xCF, 127}}));
  std::lock_guard lock(fixture.state->mutex);
  EXPECT_EQ(fixture.state->outputs.size(), 1u);
  EXPECT_EQ(fixture.state->outputs.count("Synth"), 1u);  // kept under the device's stable key
}

TEST(MIDIHelper, RampsSendEachValueOnce) {
  struct Case {
    std::int64_t start, end;
    double duration;
    std::vector<std::int64_t> values;
  };
  std::vector<std::int64_t> zeroTo127;
  for (int v = 0; v <= 127; ++v) zeroTo127.push_back(v);
  // The cases fit steps of 5 ms: 0.02 s from 120 to 140 makes four steps of 5, and 0.005 s makes
  // one step, so only both ends are sent. Over 1 s each step moves less than 1, so repeated values
  // are skipped and 0 to 127 appear once each.
  const Case cases[] = {
      {0, 127, 1.0, zeroTo127},
      {0, 100, 0.0, {0, 100}},
      {5, 9, 0.005, {5, 9}},
      {10, 10, 0.02, {10}},
      {120, 140, 0.02, {120, 125, 130, 135, 140}},  // past 127 the limit is sent each step
  };
  for (const auto& c : cases) {
    MIDIFixture fixture;
    fixture.send({kSynth, MIDIEvent::controlChange(0, 7, MIDIControlChange::Ramp{c.start, c.end, c.duration})});
    std::vector<std::int64_t> values;
    for (const auto& bytes : fixture.sentBytes()) values.push_back(bytes[2]);
    std::vector<std::int64_t> expected;
    // Repeats are judged before limiting: 130, 135 and 140 differ, so 127 goes out three times.
    for (auto v : c.values) expected.push_back(std::clamp<std::int64_t>(v, 0, 127));
    EXPECT_EQ(values, expected) << c.start << "->" << c.end << " over " << c.duration;
  }
}

// A disabled helper still completes every request, so callers do not hang, but start reports false
// and the transport is not touched.
TEST(MIDIHelper, DisabledOnStartupStaysOff) {
  MIDIFixture fixture(true);
  test::awaitVoid([&](auto done) { fixture.helper->updateInputConnection({kPad}, done); });
  fixture.send({kSynth, MIDIEvent::noteOn(0, 60, 1)});
  EXPECT_FALSE(test::await<bool>([&](auto done) { fixture.helper->start(done); }));
  std::lock_guard lock(fixture.state->mutex);
  EXPECT_EQ(fixture.state->starts, 0);
  EXPECT_TRUE(fixture.state->inputs.empty());
  EXPECT_TRUE(fixture.state->sent.empty());
}

TEST(RtMidiTransport, PortNamesGiveSequencerAddresses) {
  // The trailing client:port pair becomes client * 256 + port, here 14 * 256 + 0 = 3584, and is
  // cut from the name. A name without such a pair gets the number 0.
  const auto endpoint = RtMidiTransport::endpointFromPortName("Midi Through:Midi Through Port-0 14:0");
  EXPECT_EQ(endpoint.uniqueID, 14 * 256);
  EXPECT_EQ(endpoint.name, "Midi Through:Midi Through Port-0");
  EXPECT_EQ(RtMidiTransport::endpointFromPortName("Plain").uniqueID, 0);
}

TEST(RtMidiTransport, StartsOnTheAlsaSequencer) {
  if (!RtMidiTransport::sequencerAvailable())
    GTEST_SKIP() << "No ALSA sequencer (/dev/snd/seq) on this machine; MIDI is tested through the fake layer.";
  RtMidiTransport transport;
  ASSERT_TRUE(transport.start());
  (void)transport.inputEndpoints();
  // An empty device list is accepted; the connection is made with nothing attached to it.
  EXPECT_TRUE(transport.addInputConnection(MIDIHelper::kReceiveTag, {}, [](auto&&, auto&&) {}));
  transport.removeInputConnection(MIDIHelper::kReceiveTag);
}

}  // namespace
}  // namespace quorvel
