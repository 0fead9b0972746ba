#include "AudioUtility/AudioInputFinder.h"
#include "AudioUtility/PulseFixture.h"
#include "Data/AudioDeviceWatching.h"
#include "Automation/Automation.h"
#include "Automation/AutomationConversion.h"
#include "Data/DataController.h"
#include "NetworkBroadcast/SharingCalls.h"
#include "Platform/Speech/RecordedSpeech.h"
#include "CommonHelpers/UuidRawValue.h"
#include "support/TestSupport.h"
#include "RunningApplication.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <future>
#include <type_traits>
#include <lo/lo.h>
#include <sys/stat.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// A port nobody listens on at the moment, for a server of the application.
template <typename Socket>
std::uint16_t unusedPort() {
  Socket probe;
  if constexpr (std::is_same_v<Socket, QTcpServer>) {
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
  } else {
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
  }
}

// One HTTP/1.1 exchange with the application's local API on loopback: the whole response,
// empty when nobody answered.
QByteArray exchange(std::uint16_t port, const QByteArray& request) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(1000)) return {};
  socket.write(request);
  QByteArray response;
  while (socket.waitForReadyRead(2000)) response += socket.readAll();
  return response;
}

TEST(Application, WithoutADisplayItSaysSoInOneLineAndFails) {
  TemporaryHome home;
  QProcess app;
  app.setProcessEnvironment(home.environment(false));
  app.start(kApplication, {});
  ASSERT_TRUE(app.waitForFinished(30000));
  EXPECT_NE(app.exitCode(), 0);
  const auto output = QString::fromUtf8(app.readAllStandardError()).trimmed();
  EXPECT_EQ(output.count(QLatin1Char('\n')), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("display"))) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("QT_QPA_PLATFORM=offscreen"))) << output.toStdString();
  EXPECT_FALSE(QFile::exists(home.settingsPath()));
}

TEST(Application, HearsItsChannelAndQuitsOnSigtermLeavingTheDocumentAndNoHelper) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PipeSource source(uniqueName(QStringLiteral("quorvel_app_e2e_")), 1, 16000);
  ASSERT_TRUE(source.loaded());

  // The stored document: one channel on the pipe source, recognised by the helper program.
  TemporaryHome home;
  AudioInputFinder finder;
  auto device = [&]() -> std::optional<AudioDeviceDescriptor> {
    for (const auto& d : finder.devices()) {
      if (d.identifier == source.name()) return d;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(waitUntil([&] { return device().has_value(); }, 10s));
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Desk <b>Mic</b>");
  channel.speechLocale = LocaleIdentifier{QStringLiteral("en_US")};
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("End to end"));
    configuration.add(channel);
    configuration.assignInput(*device(), device()->inputChannels.front(), channel.id);
    writer.setSpeechEngine(SpeechEngine::apple());
    writer.setConfiguration(configuration);
  });

  const QString echoPath = home.path(QStringLiteral("transcript.txt"));
  auto env = home.environment();
  env.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echoPath);
  RunningApp app(env);
  ASSERT_TRUE(app.launched()) << app.output();
  // The channel's helper opens the source (the inspector's level meter may open it as well).
  ASSERT_TRUE(waitUntil([&] { return helpersOf(app.pid()) == 1 && recordStreamsFrom(source.name()) >= 1; }, 60s))
      << "the channel opens its source\n" << app.output();

  auto samples = readSamples(goForwardRawPath());
  samples.resize(samples.size() + 2 * 16000, 0);
  auto heard = [&] {
    QFile echo(echoPath);
    if (!echo.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(echo.readAll());
  };
  auto heardTheCommand = [&] {
    const auto text = heard();
    return text.contains(QStringLiteral("forward")) && text.contains(QStringLiteral("meters"));
  };
  // Played again until heard: the helper's record stream may open a moment after the meter's.
  bool understood = false;
  for (int attempt = 0; attempt < 6 && !understood; ++attempt) {
    source.write(samples);
    understood = waitUntil(heardTheCommand, 10s);
  }
  EXPECT_TRUE(understood) << heard().toStdString();
  EXPECT_TRUE(heard().startsWith(UuidRawValue::toText(channel.id)));

  const qint64 pid = app.pid();
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_TRUE(app.said("Shutdown finished")) << app.output();
  EXPECT_EQ(helpersOf(pid), 0);

  QSettings stored(home.settingsPath(), QSettings::IniFormat);
  const auto document = stored.value(QStringLiteral("persistedData")).toByteArray();
  EXPECT_TRUE(document.contains("End to end"));
  EXPECT_TRUE(document.contains("Desk <b>Mic</b>"));
}

// With its OSC server switched on in the stored settings, the running application answers
// a ping, sent by liblo, back to the sender's port.
TEST(Application, AnswersAnOscPingOnItsConfiguredPort) {
  TemporaryHome home;
  const auto port = unusedPort<QUdpSocket>();
  writeStoredSettings(home, [&](DataController& writer) {
    OSCServerConfiguration osc;
    osc.isEnabled = true;
    osc.receivePort = port;
    osc.enableTCP = false;
    writer.setOscServerConfiguration(osc);
  });

  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();

  struct Replies {
    std::vector<std::string> paths;
  } replies;
  lo_server server = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
  ASSERT_NE(server, nullptr);
  lo_server_add_method(server, nullptr, nullptr,
                       [](const char* path, const char*, lo_arg**, int, lo_message, void* data) -> int {
                         static_cast<Replies*>(data)->paths.emplace_back(path);
                         return 0;
                       },
                       &replies);
  lo_address target = lo_address_new("127.0.0.1", std::to_string(port).c_str());
  // The server comes up shortly after launch: ping until it answers.
  const bool answered = waitUntil([&] {
    lo_send_from(target, server, LO_TT_IMMEDIATE, "/quorvel/ping", "");
    lo_server_recv_noblock(server, 200);
    return !replies.paths.empty();
  }, 30s);
  lo_address_free(target);
  lo_server_free(server);
  EXPECT_TRUE(answered) << app.output();
  if (answered) {
    EXPECT_EQ(replies.paths.front(), "/quorvel/pong");
  }

  EXPECT_TRUE(app.terminate()) << app.output();
}

// With sharing switched on in the stored settings, the running application serves its
// shared channel to another machine's one-shot question over gRPC.
TEST(Application, SharesItsChannelWhenSharingIsOn) {
  TemporaryHome home;
  const auto port = unusedPort<QTcpServer>();
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Shared Desk");
  LocalAudioSource source;
  source.shareOnNetwork = true;
  channel.source = source;
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Sharing"));
    configuration.add(channel);
    writer.setConfiguration(configuration);
    NetworkSettings network;
    network.enabled = true;
    network.broadcastName = QStringLiteral("E2E Machine");
    network.port = port;
    writer.setNetworkSettings(network);
  });

  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();

  ActorRuntime runtime(1);
  std::optional<sharing::DiscoveryResponse> answer;
  // The server comes up shortly after launch and takes the configuration in a moment:
  // ask until it answers with the channel.
  ASSERT_TRUE(waitUntil([&] {
    std::promise<std::optional<sharing::DiscoveryResponse>> reply;
    SharingCalls::getAvailableChannels(runtime, QStringLiteral("127.0.0.1"), port,
                                       [&reply](tl::expected<sharing::DiscoveryResponse, ClientError> result) {
                                         reply.set_value(result ? std::optional(*result) : std::nullopt);
                                       });
    answer = reply.get_future().get();
    return answer.has_value() && answer->channels_size() > 0;
  }, 30s)) << app.output();
  EXPECT_EQ(answer->machine_name(), "E2E Machine");
  ASSERT_EQ(answer->channels_size(), 1);
  EXPECT_EQ(answer->channels(0).channel_name(), "Shared Desk");

  EXPECT_TRUE(app.terminate()) << app.output();
}

// An automation with an OSC trigger, stored in the configuration, runs in the application:
// a message to the application's OSC server makes it send its own message to a destination.
TEST(Application, RunsAnAutomationFromAnOscTrigger) {
  TemporaryHome home;
  const auto appPort = unusedPort<QUdpSocket>();

  struct Received {
    std::vector<std::string> paths;
  } received;
  lo_server listener = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
  ASSERT_NE(listener, nullptr);
  lo_server_add_method(listener, nullptr, nullptr,
                       [](const char* path, const char*, lo_arg**, int, lo_message, void* data) -> int {
                         static_cast<Received*>(data)->paths.emplace_back(path);
                         return 0;
                       },
                       &received);
  const auto listenerPort = static_cast<std::uint16_t>(lo_server_get_port(listener));
  writeStoredSettings(home, [&](DataController& writer) {
    OSCServerConfiguration osc;
    osc.isEnabled = true;
    osc.receivePort = appPort;
    osc.enableTCP = false;
    writer.setOscServerConfiguration(osc);
    OSCDestination destination;
    destination.name = QStringLiteral("Listener");
    destination.host = QStringLiteral("127.0.0.1");
    destination.port = listenerPort;
    writer.setOscDestinations({destination});

    Automation automation = Automation::makeNew();
    automation.name = QStringLiteral("Relay");
    automation.trigger.value = OSCTrigger{QStringLiteral("/e2e/go"), {}};
    SequencedAutomationAction step;
    step.action.value = OSCSend{destination.id, OSCMessage{QStringLiteral("/e2e/fired"), {OSCArgument::int32(7)}}};
    automation.actions = {step};
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Automations"));
    configuration.setAutomations({makeAutomationMessage(automation)});
    writer.setConfiguration(configuration);
  });

  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();

  lo_address target = lo_address_new("127.0.0.1", std::to_string(appPort).c_str());
  // The server comes up shortly after launch: trigger until the relay arrives.
  const bool relayed = waitUntil([&] {
    lo_send(target, "/e2e/go", "");
    lo_server_recv_noblock(listener, 200);
    return !received.paths.empty();
  }, 30s);
  lo_address_free(target);
  lo_server_free(listener);
  EXPECT_TRUE(relayed) << app.output();
  if (relayed) {
    EXPECT_EQ(received.paths.front(), "/e2e/fired");
  }

  EXPECT_TRUE(app.terminate()) << app.output();
}

// With the local API switched on in the stored settings, the running application answers
// an HTTP request for its status on the configured port, on loopback.
TEST(Application, AnswersItsLocalApiWhenEnabled) {
  TemporaryHome home;
  const auto port = unusedPort<QTcpServer>();
  writeStoredSettings(home, [&](DataController& writer) {
    writer.setApiPort(port);
    writer.setApiEnabled(true);
  });

  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();

  QByteArray response;
  // The server comes up shortly after launch: ask until it answers.
  ASSERT_TRUE(waitUntil([&] {
    response = exchange(port, "GET /api/v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return !response.isEmpty();
  }, 30s)) << app.output();
  EXPECT_TRUE(response.startsWith("HTTP/1.1 200")) << response.toStdString();
  EXPECT_TRUE(response.contains("\"version\":\"0.1.0\"")) << response.toStdString();

  EXPECT_TRUE(app.terminate()) << app.output();
}

// An automation stored without an identifier (as an older version or a hand-made file may hold
// it), with its webhook path typed as "/door": the running application lists it under one id,
// fetches it, fires it on POST /api/v1/webhooks/door and deletes it, and the id it gave is
// what the settings file holds once it has been saved.
TEST(Application, AnAutomationWithoutAnIdCanBeListedFetchedTriggeredAndDeleted) {
  TemporaryHome home;
  const auto port = unusedPort<QTcpServer>();
  writeStoredSettings(home, [&](DataController& writer) {
    Automation automation = Automation::makeNew();
    automation.name = QStringLiteral("Door");
    automation.trigger.value = AutomationTrigger::HTTPWebhook{QStringLiteral("/door")};
    QVAutomation stored = makeAutomationMessage(automation);
    stored.clear_identifier();
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Imported"));
    configuration.setAutomations({stored});
    writer.setConfiguration(configuration);
    writer.setApiPort(port);
    writer.setApiEnabled(true);
  });

  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  auto call = [port](const QByteArray& method, const QByteArray& path) {
    return exchange(port, method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
                                                 "Connection: close\r\n\r\n");
  };
  const QRegularExpression idPattern(QStringLiteral("\"id\":\"([0-9A-F-]{36})\""));
  QByteArray listed;
  ASSERT_TRUE(waitUntil([&] {
    listed = call("GET", "/api/v1/automations");
    return listed.startsWith("HTTP/1.1 200");
  }, 30s)) << app.output();
  const auto first = idPattern.match(QString::fromUtf8(listed));
  ASSERT_TRUE(first.hasMatch()) << listed.toStdString();
  const QByteArray id = first.captured(1).toUtf8();
  EXPECT_EQ(idPattern.match(QString::fromUtf8(call("GET", "/api/v1/automations"))).captured(1).toUtf8(), id);

  const QByteArray fetched = call("GET", "/api/v1/automations/" + id);
  EXPECT_TRUE(fetched.startsWith("HTTP/1.1 200")) << fetched.toStdString();
  EXPECT_TRUE(fetched.contains("\"name\":\"Door\"")) << fetched.toStdString();
  const QByteArray fired = call("POST", "/api/v1/webhooks/door");
  EXPECT_TRUE(fired.startsWith("HTTP/1.1 200")) << fired.toStdString();

  // The given id is stored (the settings file is written within its debounce).
  EXPECT_TRUE(waitUntil([&] {
    const QSettings stored(home.settingsPath(), QSettings::IniFormat);
    return stored.value(QStringLiteral("persistedData")).toByteArray().contains(id);
  }, 10s));

  const QByteArray deleted = call("DELETE", "/api/v1/automations/" + id);
  EXPECT_TRUE(deleted.startsWith("HTTP/1.1 200")) << deleted.toStdString();
  EXPECT_FALSE(call("GET", "/api/v1/automations").contains(id));
  EXPECT_TRUE(call("GET", "/api/v1/automations/" + id).startsWith("HTTP/1.1 404"));

  EXPECT_TRUE(app.terminate()) << app.output();
}

// With translation into Spanish switched on in the stored settings, text typed into an
// English channel (through the local API) gets its translation, which the API then shows.
TEST(Application, TranslatesFinishedEntriesWhenTranslationIsOn) {
  TemporaryHome home;
  const auto port = unusedPort<QTcpServer>();
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Stage");
  channel.speechLocale = LocaleIdentifier{QStringLiteral("en_US")};
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Translated"));
    configuration.add(channel);
    writer.setConfiguration(configuration);
    writer.setTranslationEnable(true);
    writer.setTranslationLanguage(LanguageIdentifier{QStringLiteral("es"), std::nullopt, std::nullopt});
    writer.setApiPort(port);
    writer.setApiEnabled(true);
  });

  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();

  const QByteArray body = R"({"text":"Good morning."})";
  const QByteArray send = "POST /api/v1/channels/" + UuidRawValue::toText(channel.id).toUtf8() +
                          "/send HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  // The server comes up shortly after launch: send until it takes the text.
  ASSERT_TRUE(waitUntil([&] { return exchange(port, send).startsWith("HTTP/1.1 200"); }, 30s)) << app.output();

  QByteArray transcript;
  EXPECT_TRUE(waitUntil([&] {
    transcript = exchange(port, "GET /api/v1/transcript HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return transcript.contains("\"translatedText\":\"Buenos d\xC3\xAD" "as.\"");
  }, 60s)) << transcript.toStdString() << "\n" << app.output();

  EXPECT_TRUE(app.terminate()) << app.output();
}

}  // namespace
