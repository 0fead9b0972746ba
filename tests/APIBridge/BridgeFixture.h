#pragma once

#include "APIBridge/APIDataSourceBridge.h"
#include "APIBridge/LocalApiService.h"
#include "Automation/AutomationsManager.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Control/ActivityLog.h"
#include "Data/DataTestSupport.h"
#include "support/LoopbackClients.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace quorvel::test {

// A real data controller (fake services) with the local API attached; the bridge's
// operations are awaited on the main thread's event loop.
class BridgeFixture : public ::testing::Test {
 protected:
  struct Runs {
    std::vector<std::pair<Automation, std::optional<AutomationEvent>>> automations;
    std::vector<std::pair<OSCSend, QList<OSCDestination>>> osc;
    std::vector<MIDICommand> midi;
    // The webhook requests handed to the automation engine.
    std::vector<WebhookAutomationEvent> webhooks;
  };

  ControllerHarness harness;
  ActivityLog activityLog;
  std::shared_ptr<Runs> runs = std::make_shared<Runs>();
  std::vector<std::string> savedKeys;
  std::vector<AudioDeviceDescriptor> devices;
  LocalApiService* api = nullptr;
  // The controller's automation engine, as in the application (without MIDI or an executor).
  QPointer<AutomationsManager> automations;
  std::unique_ptr<DataController> controller;

  BridgeServices bridgeServices() {
    BridgeServices services;
    services.activityLog = &activityLog;
    services.audioDevices = [this] { return devices; };
    auto log = runs;
    services.runAutomation = [log](const Automation& a, const std::optional<AutomationEvent>& e) {
      log->automations.emplace_back(a, e);
    };
    services.triggerWebhook = [this, log](const WebhookAutomationEvent& request) {
      log->webhooks.push_back(request);
      return automations ? automations->triggerWebhook(request) : 0;
    };
    services.sendOSC = [log](const OSCSend& s, const QList<OSCDestination>& d) { log->osc.emplace_back(s, d); };
    services.sendMIDI = [log](const MIDICommand& c) { log->midi.push_back(c); };
    services.appVersion = QStringLiteral("9.8.7");
    return services;
  }

  void makeController(std::function<void(LocalApiService::Options&)> adjust = {}) {
    LocalApiService::Options options;
    options.bridge = bridgeServices();
    options.activityLog = &activityLog;
    options.keys.generate = [] { return std::string("generated-test-key"); };
    options.keys.save = [this](const std::string& key) {
      savedKeys.push_back(key);
      return true;
    };
    options.retryDelay = std::chrono::milliseconds(50);
    // Tests talk to loopback only.
    options.host = "127.0.0.1";
    if (adjust) adjust(options);
    auto service = std::make_unique<LocalApiService>(std::move(options));
    api = service.get();
    auto services = harness.services();
    auto engine = std::make_unique<AutomationsManager>(AutomationsManager::Dependencies{});
    automations = engine.get();
    services.automations = std::move(engine);
    services.localApi = std::move(service);
    controller = std::make_unique<DataController>(std::move(services));
    // The first update runs once the event loop turns.
    ASSERT_TRUE(waitUntil([this] { return !api->isUpdating(); }));
    spinEventLoop(std::chrono::milliseconds(10));
  }

  void SetUp() override { makeController(); }

  std::shared_ptr<APIDataSourceBridge> makeBridge() {
    return std::make_shared<APIDataSourceBridge>(*controller, bridgeServices());
  }

  // A page as the route writes it: its records' JSON and the count of all.
  struct JSONPage {
    APIRecord items;
    std::int64_t totalCount = 0;
  };

  // The JSON the route writes for a typed answer (a record, a list of records, a page, none, or a refusal).
  template <typename Value>
  static APIRecord asJSON(const Value& value) {
    return APIRecord(value);
  }
  template <typename Value>
  static JSONPage asJSON(const APIPage<Value>& page) {
    return {asJSON(page.items), page.totalCount};
  }
  template <typename Value>
  static std::optional<APIRecord> asJSON(const std::optional<Value>& value) {
    if (!value) return std::nullopt;
    return asJSON(*value);
  }
  template <typename Value>
  static APIResult<APIRecord> asJSON(const APIResult<Value>& value) {
    return value.map([](const Value& v) { return asJSON(v); });
  }
  template <typename Value>
  static APIResult<std::optional<APIRecord>> asJSON(const APIResult<std::optional<Value>>& value) {
    return value.map([](const std::optional<Value>& v) { return asJSON(v); });
  }

  // Awaits one operation's reply: as it came, or as its JSON when T is a JSON form.
  template <typename T, typename Op>
  static T await(Op op) {
    std::optional<T> result;
    op([&result](auto value) {
      if constexpr (std::is_same_v<decltype(value), T>) {
        result = std::move(value);
      } else {
        result = asJSON(value);
      }
    });
    EXPECT_TRUE(waitUntil([&result] { return result.has_value(); }));
    return std::move(*result);
  }

  // Runs one HTTP request off the main thread while the main loop keeps answering the bridge.
  static std::optional<LoopbackResponse> request(
      std::uint16_t port, const std::string& method, const std::string& target,
      std::vector<std::pair<std::string, std::string>> headers = {}, std::string body = {}) {
    auto future = std::async(std::launch::async, [=] { return requestOnce(port, method, target, headers, body); });
    EXPECT_TRUE(waitUntil([&future] {
      return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }));
    return future.get();
  }

  CommunicationChannel addChannel(const QString& name) {
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = name;
    auto copy = controller->configuration();
    copy.add(channel);
    controller->setConfiguration(copy);
    return channel;
  }

  CommunicationGroup addGroup(const QString& name, QList<QUuid> members = {}) {
    CommunicationGroup group(QUuid::createUuid());
    group.name = name;
    group.channels = std::move(members);
    auto copy = controller->configuration();
    copy.add(group);
    controller->setConfiguration(copy);
    return group;
  }

  static std::string text(const QUuid& id) { return UuidRawValue::toStdString(id); }
};

}  // namespace quorvel::test
