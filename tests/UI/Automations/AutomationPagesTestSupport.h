/*
 * Gives UI tests a working automations stack that needs no MIDI hardware and no fixed OSC port.
 * The fixture builds the MIDI and OSC helpers, the executor and the manager on one runtime, and
 * adds them to the data controller of the settings tests. MIDI bytes go from State::receive() to
 * the handler registered under a tag, while OSC messages cross a real UDP socket on loopback.
 * Teardown has a fixed order: manager, then executor and helpers, then runtime.
 */
#pragma once

#include "Automation/AutomationConversion.h"
#include "Automation/AutomationExecutor.h"
#include "Automation/AutomationNotifications.h"
#include "Automation/AutomationsManager.h"
#include "CommonHelpers/ActorRuntime.h"
#include "Control/ActivityLog.h"
#include "Control/MIDIHelper.h"
#include "Control/MIDITransport.h"
#include "Control/OSCHelper.h"
#include "Control/QtHttpClient.h"
#include "UI/Helpers/Binding.h"
#include "UI/Settings/SettingsTestSupport.h"
#include "support/TestSupport.h"

#include <map>
#include <memory>
#include <mutex>

namespace quorvel::test {

// MIDI as a test sees it: one device "Pad"; bytes can be played in through a connection.
class FakeMIDI : public MIDITransport {
 public:
  // The transport is moved into MIDIHelper, so a test keeps this shared state to reach it
  // afterwards. The mutex guards both the handlers and the endpoints.
  struct State {
    std::mutex mutex;
    std::map<QString, ReceiveHandler> inputs;
    // What the system offers; empty: a machine without MIDI.
    std::vector<MIDIEndpoint> endpoints{{1, QStringLiteral("Pad"), QStringLiteral("Pad")}};
    bool hasInput(const QString& tag) {
      std::lock_guard lock(mutex);
      return inputs.count(tag) > 0;
    }
    // Returns false when nothing is registered under the tag, so a test can tell a missing
    // connection from a delivered message.
    bool receive(const QString& tag, const MIDIBytes& bytes) {
      ReceiveHandler handler;
      {
        std::lock_guard lock(mutex);
        auto it = inputs.find(tag);
        if (it == inputs.end()) return false;
        // Copied so that the call below runs with the mutex released. A handler that adds or
        // removes a connection would otherwise lock the same non-recursive mutex twice.
        handler = it->second;
      }
      handler(MIDIEndpoint{1, QStringLiteral("Pad"), QStringLiteral("Pad")}, {bytes});
      return true;
    }
  };
  explicit FakeMIDI(std::shared_ptr<State> state) : state_(std::move(state)) {}
  tl::expected<void, MIDIError> start() override { return {}; }
  std::vector<MIDIEndpoint> inputEndpoints() override {
    std::lock_guard lock(state_->mutex);
    return state_->endpoints;
  }
  // Takes no lock here because inputEndpoints() does.
  std::vector<MIDIEndpoint> outputEndpoints() override { return inputEndpoints(); }
  // The requested devices are ignored: the handler gets whatever is played in under its tag.
  // Adding the same tag again replaces the earlier handler.
  tl::expected<void, MIDIError> addInputConnection(const QString& tag, const std::vector<MIDIDeviceIdentifier>&,
                                                   ReceiveHandler handler) override {
    std::lock_guard lock(state_->mutex);
    state_->inputs[tag] = std::move(handler);
    return {};
  }
  // An unknown tag is ignored. A receive() that has already copied the handler can still call it
  // after this returns.
  void removeInputConnection(const QString& tag) override {
    std::lock_guard lock(state_->mutex);
    state_->inputs.erase(tag);
  }
  bool hasOutputConnection(const QString&) override { return true; }
  tl::expected<void, MIDIError> addOutputConnection(const QString&, const MIDIDeviceIdentifier&) override { return {}; }
  tl::expected<void, MIDIError> send(const QString&, const MIDIBytes&) override { return {}; }
  QString outputDescription(const QString& tag) override { return tag; }

 private:
  std::shared_ptr<State> state_;
};

// A data controller (from the settings tests) and a real automations manager whose MIDI comes
// from FakeMIDI and whose OSC server runs on a loopback port once startOscServer() is called.
struct AutomationPagesFixture : SettingsFixture {
  // Declared before the helpers and the executor, so it is built before them and destroyed after
  // them.
  ActorRuntime runtime{2};
  std::shared_ptr<FakeMIDI::State> midiState = std::make_shared<FakeMIDI::State>();
  std::shared_ptr<MIDIHelper> midi = MIDIHelper::create(runtime, std::make_unique<FakeMIDI>(midiState), false);
  std::shared_ptr<OSCHelper> osc = OSCHelper::create(runtime);
  QObject context;
  ActivityLog activityLog;
  // The executor is handed this address, so it has to be declared first.
  AutomationNotifications notifications;
  std::shared_ptr<AutomationExecutor> executor =
      AutomationExecutor::create(runtime, &notifications, std::make_shared<QtHttpClient>());
  std::unique_ptr<AutomationsManager> manager;
  std::uint16_t oscPort = 0;

  AutomationPagesFixture() {
    manager = std::make_unique<AutomationsManager>(AutomationsManager::Dependencies{midi, osc, executor});
    manager->setActivityLog(&activityLog);
  }

  // The callbacks write to locals by reference, so the wait has to come before the function
  // returns. The runtime stops last because the shutdowns still need it to report back.
  ~AutomationPagesFixture() {
    manager.reset();
    bool cancelled = false, oscDown = false, midiDown = false;
    executor->cancelAll([&] { cancelled = true; });
    osc->shutdown([&] { oscDown = true; });
    midi->shutdown([&] { midiDown = true; });
    waitUntil([&] { return cancelled && oscDown && midiDown; });
    runtime.stop();
  }

  // Starts the OSC server on a free loopback port; false when none could be bound.
  bool startOscServer() {
    osc->setMessageHandler(&context, [](const OSCHelper::ReceivedMessage&) {});
    // Tries 39100 to 39199 in turn, so a port in use only costs one attempt. If all 100 fail,
    // oscPort keeps its value.
    for (std::uint16_t port = 39100; port < 39200; ++port) {
      OSCServerConfiguration configuration;
      configuration.isEnabled = true;
      configuration.interface = QStringLiteral("127.0.0.1");
      configuration.receivePort = port;
      configuration.enableUDP = true;
      configuration.enableTCP = false;
      // Stays empty until the callback runs, which separates "no answer yet" from "failed". Both
      // count as failure below and lead to the next port.
      std::optional<bool> started;
      osc->startServer(configuration, [&](OSCHelper::Result result) { started = bool(result); });
      waitUntil([&] { return started.has_value(); });
      if (started.value_or(false)) {
        oscPort = port;
        return true;
      }
    }
    return false;
  }

  // Sends one message to the OSC server from a helper of its own.
  void sendOsc(const OSCMessage& message) {
    // Needs a successful startOscServer() first, since that sets the port. The result of the send
    // is ignored, and returning does not mean that the server has handled the message: the caller
    // has to wait for its effect.
    auto sender = OSCHelper::create(runtime);
    OSCDestination destination;
    destination.host = QStringLiteral("127.0.0.1");
    destination.port = oscPort;
    bool sent = false, down = false;
    sender->send(message, destination, [&](OSCHelper::Result) { sent = true; });
    waitUntil([&] { return sent; });
    sender->shutdown([&] { down = true; });
    waitUntil([&] { return down; });
  }

  // Replaces the whole list. Automations are stored as messages, so what automations() returns has
  // been through both conversions.
  void setAutomations(const std::vector<Automation>& automations) {
    data->modifyConfiguration([&](SessionConfiguration& c) { c.setAutomations(makeAutomationMessages(automations)); });
  }
  std::vector<Automation> automations() const { return automationsFromMessages(data->configuration().automations()); }
  void setItems(const QList<CommunicationItem>& items) {
    data->modifyConfiguration([&](SessionConfiguration& c) { c.setChannels(items); });
  }

  // The lambdas hold the controller's pointer, not the fixture, so the binding must not outlive
  // the controller.
  Binding<SessionConfiguration> configurationBinding() {
    DataController* d = data.get();
    return Binding<SessionConfiguration>([d] { return d->configuration(); },
                                         [d](const SessionConfiguration& c) { d->setConfiguration(c); });
  }
};

inline Automation namedAutomation(const QString& name) {
  Automation automation = Automation::makeNew();
  automation.name = name;
  return automation;
}

// Each call makes a new id, so two channels of the same name stay distinct. Keep the returned
// value to refer to the channel later.
inline CommunicationChannel channelNamed(const QString& name) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  return channel;
}

inline CommunicationGroup groupNamed(const QString& name) {
  CommunicationGroup group(QUuid::createUuid());
  group.name = name;
  return group;
}

}  // namespace quorvel::test
