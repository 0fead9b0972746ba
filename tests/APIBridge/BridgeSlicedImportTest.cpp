#include "APIBridge/APIDataSourceBridge.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Data/DataTestSupport.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// Delivers the posted events queued so far, once: one turn of the event loop.
void oneTurn() { QCoreApplication::sendPostedEvents(); }

std::string channelsBase64(qsizetype count) {
  QByteArray json = R"({"name":"Large","channels":[)";
  for (qsizetype i = 0; i < count; ++i) json += (i ? "," : "") + QByteArray(R"({"name":"c","channel":{}})");
  json += "]}";
  return json.toBase64().toStdString();
}

// A controller whose quit flag the test raises, with a bridge on it.
struct SlicedImportFixture {
  ControllerHarness harness;
  bool quitting = false;
  std::unique_ptr<DataController> controller;
  std::shared_ptr<APIDataSourceBridge> bridge;
  std::optional<APIResult<APIRecord>> reply;

  SlicedImportFixture() {
    auto services = harness.services();
    services.quitRequested = [this] { return quitting; };
    controller = std::make_unique<DataController>(std::move(services));
    bridge = std::make_shared<APIDataSourceBridge>(*controller, BridgeServices{});
    spinEventLoop(20ms);
  }

  void import(const std::string& data, const std::optional<std::string>& name = std::nullopt) {
    bridge->importConfiguration(data, name, [this](APIResult<APISessionConfiguration> result) {
      reply = result.map([](const APISessionConfiguration& c) { return APIRecord(c); });
    });
  }
};

// The call reaches the main thread, then decodes, prepares and appends a turn each: a quit
// after any of those turns but the last appends nothing and leaves the call unanswered.
TEST(BridgeSlicedImport, AQuitBetweenSlicesLeavesTheStoredConfigurationsUnchanged) {
  for (int turnsBeforeQuit = 0; turnsBeforeQuit <= 3; ++turnsBeforeQuit) {
    SCOPED_TRACE(turnsBeforeQuit);
    SlicedImportFixture f;
    const auto configurations = f.controller->configurations();
    const auto active = f.controller->configuration();
    f.import(channelsBase64(2000));
    for (int turn = 0; turn < turnsBeforeQuit; ++turn) oneTurn();
    EXPECT_FALSE(f.reply.has_value()) << "answered before the last slice";
    f.quitting = true;
    spinEventLoop(100ms);
    EXPECT_FALSE(f.reply.has_value());
    EXPECT_EQ(f.controller->configurations(), configurations);
    EXPECT_EQ(f.controller->configuration(), active);
  }
}

TEST(BridgeSlicedImport, ALargeImportLeftToRunAnswersOnceWithTheAppendedConfiguration) {
  SlicedImportFixture f;
  const auto before = f.controller->configurations();
  const auto active = f.controller->configuration();
  f.import(channelsBase64(2000), "Two Thousand");
  for (int turn = 0; turn < 3; ++turn) {
    oneTurn();
    EXPECT_FALSE(f.reply.has_value()) << "answered in turn " << turn;
  }
  ASSERT_TRUE(waitUntil([&] { return f.reply.has_value(); }));
  ASSERT_TRUE(*f.reply);
  const auto& record = **f.reply;
  EXPECT_EQ(record["name"], "Two Thousand");
  EXPECT_EQ(record["channelCount"], 2000);
  ASSERT_EQ(f.controller->configurations().size(), before.size() + 1);
  const auto& added = f.controller->configurations().last();
  EXPECT_EQ(record["id"], UuidRawValue::toStdString(added.id()));
  EXPECT_EQ(added.channels().size(), 2000);
  EXPECT_EQ(f.controller->configuration(), active);  // an API import does not switch to it
}

// Errors answer as before, and store nothing.
TEST(BridgeSlicedImport, RefusedDataAnswersWithTheErrorAndStoresNothing) {
  SlicedImportFixture f;
  const auto before = f.controller->configurations();
  f.import("not base64!");
  ASSERT_TRUE(waitUntil([&] { return f.reply.has_value(); }));
  EXPECT_EQ(f.reply->error(), APIError::badRequest("Invalid base64 data"));
  f.reply.reset();
  f.import(QByteArray(R"({"surprise":1})").toBase64().toStdString());
  ASSERT_TRUE(waitUntil([&] { return f.reply.has_value(); }));
  ASSERT_FALSE(*f.reply);
  EXPECT_EQ(f.reply->error().kind, APIError::Kind::other);
  EXPECT_EQ(f.controller->configurations(), before);
}

}  // namespace
}  // namespace quorvel::test
