#include "AudioUtility/PulseFixture.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Data/DataController.h"
#include "RunningApplication.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// The channel's state as the local API reports it: empty when the record has none, nothing
// when the API did not answer.
std::optional<QString> apiChannelState(std::uint16_t port, const QUuid& id) {
  const auto response = apiRequest(port, "GET", "/api/v1/channels/" + QByteArray::fromStdString(UuidRawValue::toStdString(id)));
  if (!response.startsWith("HTTP/1.1 200")) return std::nullopt;
  const auto body = response.mid(response.indexOf("\r\n\r\n") + 4);
  const auto record = QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toObject();
  return record.value(QStringLiteral("state")).toString();
}

class NoInputApp : public ::testing::TestWithParam<bool> {
 protected:
  SpeechEngine engine() const { return GetParam() ? SpeechEngine::apple() : SpeechEngine::apple26(true); }
};

}  // namespace

// A source that stops being fed delivers nothing, not even silence: the application says so
// once at info level, its channel's API record carries "noInput", and audio coming again
// clears it (and says so once).
TEST_P(NoInputApp, ASourceThatDeliversNothingShowsAsNoInputUntilAudioReturns) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PipeSource source(uniqueName(QStringLiteral("quorvel_dead_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  const auto device = deviceOf(source);
  ASSERT_TRUE(device.has_value());
  TemporaryHome home;
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Dead input");
  const auto port = storeApiSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.add(channel);
    configuration.assignInput(*device, device->inputChannels.front(), channel.id);
    writer.setSpeechEngine(engine());
    writer.setConfiguration(configuration);
  });

  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(apiAnswers(port)) << app.output();
  // Nothing is written into the source.
  ASSERT_TRUE(waitUntil([&] { return apiChannelState(port, channel.id) == QStringLiteral("noInput"); }, 120s))
      << app.output();
  EXPECT_TRUE(waitUntil([&] { return app.said("the input delivers nothing"); }, 30s)) << app.output();

  source.writePaced(std::vector<std::int16_t>(16000 * 4, 0), 1600, 100ms);
  EXPECT_TRUE(waitUntil([&] { return apiChannelState(port, channel.id) == QString(); }, 60s)) << app.output();
  EXPECT_TRUE(waitUntil([&] { return app.said("again after"); }, 30s)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

INSTANTIATE_TEST_SUITE_P(Engines, NoInputApp, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Helper" : "InProcess");
                         });
