#include "AudioUtility/AudioInputFinder.h"
#include "AudioUtility/PulseFixture.h"
#include "Data/AudioDeviceWatching.h"
#include "Automation/Automation.h"
#include "Automation/AutomationConversion.h"
#include "Data/DataController.h"
#include "DocumentSchema/MessageCodec.h"
#include "Model/ConfigurationConversion.h"
#include "NetworkBroadcast/SharingCalls.h"
#include "CommonHelpers/UuidRawValue.h"
#include "support/FreePort.h"
#include "OtherMachine.h"
#include "PacedSpeech.h"
#include "support/PrivateSoundServer.h"
#include "support/TestNetworkNamespace.h"
#include "NetworkUtility/NetworkInfo.h"
#include "support/TestSupport.h"
#include "RunningApplication.h"
#include "AccessibleDesktop.h"
#include "AccessibleRead.h"

#include <QDir>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <future>
#include <type_traits>
#include <lo/lo.h>
#include <sys/stat.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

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
  const auto device = deviceOf(source);
  ASSERT_TRUE(device);
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Desk <b>Mic</b>");
  channel.speechLocale = LocaleIdentifier{QStringLiteral("en_US")};
  storeListeningChannel(home, *device, channel, QStringLiteral("End to end"));

  const QString echoPath = home.path(QStringLiteral("transcript.txt"));
  auto env = home.environment();
  env.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echoPath);
  RunningApp app(env);
  ASSERT_TRUE(app.launched()) << app.output();
  // The channel's helper opens the source (the inspector's level meter may open it as well).
  ASSERT_TRUE(waitUntil([&] { return helpersOf(app.pid()) == 1 && recordStreamsFrom(source.name()) >= 1; }, 60s))
      << "the channel opens its source\n" << app.output();
  // The source was there before the launch: its channel is never said to be without it.
  const QRegularExpression missing(QStringLiteral("whose device is not connected \\(\\d+\\):[^\\n]*") +
                                   UuidRawValue::toText(channel.id));
  EXPECT_FALSE(missing.match(QString::fromStdString(app.output())).hasMatch()) << app.output();

  auto heard = [&] {
    QFile echo(echoPath);
    if (!echo.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(echo.readAll());
  };
  auto heardTheCommand = [&] {
    const auto text = heard();
    return text.contains(QStringLiteral("forward")) && text.contains(QStringLiteral("meters"));
  };
  // Spoken again until heard: the helper's record stream may open a moment after the meter's.
  EXPECT_TRUE(speakCommandUntil(source, heardTheCommand)) << heard().toStdString();
  EXPECT_TRUE(heard().startsWith(UuidRawValue::toText(channel.id)));

  const qint64 pid = app.pid();
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_TRUE(app.said("Shutdown finished")) << app.output();
  EXPECT_EQ(helpersOf(pid), 0);
  // The helper's own log entries arrive with their own levels, not all as errors.
  const QString output = QString::fromStdString(app.output());
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(debug \[Speech Client \d+\] \[)")).match(output).hasMatch()) << app.output();
  EXPECT_FALSE(QRegularExpression(QStringLiteral(R"(error \[Speech Client \d+\] \d{4}-\d\d-\d\d )")).match(output).hasMatch())
      << app.output();

  const auto document = home.storedDocument().value_or(QByteArray());
  EXPECT_TRUE(document.contains("End to end"));
  EXPECT_TRUE(document.contains("Desk <b>Mic</b>"));
}

// With its OSC server switched on in the stored settings, the running application answers
// a ping, sent by liblo, back to the sender's port.
TEST(Application, AnswersAnOscPingOnItsConfiguredPort) {
  TemporaryHome home;
  const auto port = freePort<QUdpSocket>();
  writeStoredSettings(home, [&](DataController& writer) {
    enableUdpOsc(writer, port);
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
  const auto port = freePort<QTcpServer>();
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
  const auto appPort = freePort<QUdpSocket>();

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
    enableUdpOsc(writer, appPort);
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
// an HTTP request for its status on the configured port, on loopback and on the network.
TEST(Application, AnswersItsLocalApiWhenEnabled) {
  TemporaryHome home;
  const auto port = freePort<QTcpServer>();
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

  // Another machine on the network (a namespace of this one, on an address that is not
  // loopback) reaches it too, by address; a borrowed name is refused.
  TestNetworkNamespace network;
  if (network.available()) {
    const auto fromNetwork = network.exchange(
        port, "GET /api/v1/status HTTP/1.1\r\nHost: " + network.hostAddress() + "\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(fromNetwork.starts_with("HTTP/1.1 200 ")) << fromNetwork;
    const auto rebound = network.exchange(
        port, "GET /api/v1/status HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(rebound.starts_with("HTTP/1.1 403 ")) << rebound;
  } else {
    std::cout << "[ SKIPPED  ] the reach from another address: " << network.problem() << std::endl;
  }

  EXPECT_TRUE(app.terminate()) << app.output();
}

// An automation stored without an identifier (as an older version or a hand-made file may hold
// it), with its webhook path typed as "/door": the running application lists it under one id,
// fetches it, fires it on POST /api/v1/webhooks/door and deletes it, and the id it gave is
// what the settings file holds once it has been saved.
TEST(Application, AnAutomationWithoutAnIdCanBeListedFetchedTriggeredAndDeleted) {
  TemporaryHome home;
  const auto port = freePort<QTcpServer>();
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

  // The given id is stored (the document is written within its debounce).
  EXPECT_TRUE(waitUntil([&] { return home.storedDocument().value_or(QByteArray()).contains(id); }, 30s));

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
  const auto port = freePort<QTcpServer>();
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

// Two instances of the application on loopback, each with its own home, ports and host name
// (so each has its own machine identifier): A shares a channel, B subscribes to it.

// Whether this test may run a program as another host (a UTS namespace of its own).
bool mayRunAsAnotherHost() {
  QProcess probe;
  probe.start(QStringLiteral("unshare"), {QStringLiteral("--uts"), QStringLiteral("true")});
  return probe.waitForFinished(10000) && probe.exitCode() == 0;
}

// Runs the application as the host "quorvel-beta".
const QStringList kSubscriberHost{QStringLiteral("unshare"), QStringLiteral("--uts"), QStringLiteral("sh"),
                                  QStringLiteral("-c"), QStringLiteral("hostname quorvel-beta && exec \"$0\"")};

// A's channel "Stage": it hears `device`, is shared under `machineName` on `sharingPort` with
// the password "alpha-pw"; A's local API is on `apiPort`.
CommunicationChannel storeSharingInstance(const TemporaryHome& home, const AudioDeviceDescriptor& device,
                                          const QString& machineName, std::uint16_t sharingPort,
                                          std::uint16_t apiPort) {
  CommunicationChannel stage(QUuid::createUuid());
  stage.name = QStringLiteral("Stage");
  stage.speechLocale = LocaleIdentifier{QStringLiteral("en_US")};
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Sharer"));
    configuration.add(stage);
    configuration.assignInput(device, device.inputChannels.front(), stage.id);
    auto shared = *configuration.channel(stage.id);
    std::get<LocalAudioSource>(shared.source).shareOnNetwork = true;
    auto items = configuration.channels();
    items[0] = CommunicationItem(shared);
    configuration.setChannels(items);
    writer.setSpeechEngine(SpeechEngine::apple());
    writer.setConfiguration(configuration);
    NetworkSettings network;
    network.enabled = true;
    network.broadcastName = machineName;
    network.port = sharingPort;
    network.machinePassword = QStringLiteral("alpha-pw");
    writer.setNetworkSettings(network);
    writer.setApiPort(apiPort);
    writer.setApiEnabled(true);
  });
  return stage;
}

// B's channel `name` subscribing to A's `stage`.
CommunicationChannel subscriptionToStage(const CommunicationChannel& stage, const QString& name,
                                         NetworkChannelSource::Connection connection, const QString& password) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  NetworkChannelSource remote(connection);
  remote.channelID = UuidRawValue::toText(stage.id);
  remote.machinePassword = password;
  channel.source = remote;
  return channel;
}

// B's two subscriptions to A's stage with A's password: by discovery and by address.
struct GoodSubscriptions {
  CommunicationChannel byDiscovery;
  CommunicationChannel byAddress;
};

GoodSubscriptions goodSubscriptionsToStage(const CommunicationChannel& stage, const QString& machineName,
                                           std::uint16_t sharingPort) {
  return {subscriptionToStage(stage, QStringLiteral("By discovery"),
                              NetworkChannelSource::BonjourConnection{NetworkInfo::deviceIdentifier() + machineName},
                              QStringLiteral("alpha-pw")),
          subscriptionToStage(stage, QStringLiteral("By address"),
                              NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), sharingPort},
                              QStringLiteral("alpha-pw"))};
}

// Stores B's subscriptions, and groups of them; its sharing is on, so it browses. Sets
// `configurationID` to B's configuration's.
std::function<void(DataController&)> subscribing(const std::vector<CommunicationChannel>& subscriptions,
                                                 const std::vector<CommunicationGroup>& groups, QUuid& configurationID) {
  return [=, &configurationID](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Subscriber"));
    for (const auto& channel : subscriptions) configuration.add(channel);
    for (const auto& group : groups) configuration.add(group);
    configurationID = configuration.id();
    writer.setConfiguration(configuration);
    NetworkSettings network;
    network.enabled = true;
    network.broadcastName = QStringLiteral("Beta");
    network.port = freePort<QTcpServer>();
    writer.setNetworkSettings(network);
  };
}

// B, subscribing; the ID of its configuration.
QUuid storeSubscribingInstance(const TemporaryHome& home, const std::vector<CommunicationChannel>& subscriptions,
                               const std::vector<CommunicationGroup>& groups = {}) {
  QUuid configurationID;
  writeStoredSettings(home, subscribing(subscriptions, groups, configurationID));
  return configurationID;
}

// The item the main window shows selected when `home`'s program starts, as the last run left it.
void storeSelection(const TemporaryHome& home, const QUuid& configurationID, const QUuid& item) {
  QSettings settings(home.settingsPath(), QSettings::IniFormat);
  settings.setValue(QStringLiteral("scene-storage.main-%1.selection").arg(UuidRawValue::toText(configurationID)),
                    UuidRawValue::toText(item));
}

// A's machine name, new for each test so that discovery finds no stale announcement.
QString newSharerMachineName() {
  return QStringLiteral("Alpha %1").arg(QUuid::createUuid().toString(QUuid::Id128).left(6));
}

std::string sidebarRowSays(const CommunicationChannel& channel, const char* shows) {
  return "Row " + UuidRawValue::toStdString(channel.id) + " shows " + shows;
}

bool instanceSaidSince(const RunningApp& app, qsizetype from, const std::string& text) {
  return app.outputSince(from).contains(QByteArray::fromStdString(text));
}

// What the channel's sidebar row shows now: the state it logged last.
QByteArray sidebarRowShows(const RunningApp& app, const CommunicationChannel& channel) {
  const QByteArray output = app.outputSince(0);
  const QByteArray marker = QByteArray::fromStdString(sidebarRowSays(channel, "network state "));
  const auto at = output.lastIndexOf(marker);
  if (at < 0) return QByteArray();
  const auto start = at + marker.size();
  return output.mid(start, output.indexOf('\n', start) - start);
}

// Finished entries with the recorded command's "forward" that B echoed for `channel`.
int commandsHeardOn(const QString& echoPath, const CommunicationChannel& channel) {
  QFile echo(echoPath);
  if (!echo.open(QIODevice::ReadOnly)) return 0;
  int lines = 0;
  for (const auto& line : echo.readAll().split('\n')) {
    if (line.startsWith(UuidRawValue::toText(channel.id).toUtf8()) && line.contains("forward")) ++lines;
  }
  return lines;
}

// Speaks the recorded command into A's source until each of B's `subscriptions` heard it
// `times` times in all.
bool speakUntilSubscriptionsHear(PipeSource& source, const QString& echoPath,
                                 const std::vector<CommunicationChannel>& subscriptions, int times) {
  return speakCommandUntil(source, [&] {
    return std::all_of(subscriptions.begin(), subscriptions.end(),
                       [&](const auto& channel) { return commandsHeardOn(echoPath, channel) >= times; });
  });
}

// A shares a channel that hears a PulseAudio pipe source; B subscribes to it twice, once
// found by discovery and once by address, and once with a wrong password. B's sidebar shows
// the first two connected, A's sidebar and local API count B; A's speech reaches B; A killed
// outright and started again, B resumes by itself.
TEST(Application, TwoInstancesShareAChannelAndTheSubscriberRecoversFromTheSharerDying) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  if (!mayRunAsAnotherHost()) GTEST_SKIP() << "needs unshare --uts (root)";

  PipeSource source(uniqueName(QStringLiteral("quorvel_share_e2e_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  const auto device = deviceOf(source);
  ASSERT_TRUE(device);

  // A: the sharer, as this test's own host (its machine identifier is this host's).
  TemporaryHome homeA;
  const auto sharingPort = freePort<QTcpServer>();
  const auto apiPort = freePort<QTcpServer>();
  const QString machineName = newSharerMachineName();
  const auto stage = storeSharingInstance(homeA, *device, machineName, sharingPort, apiPort);

  // B: the subscriber, in a host-name namespace of its own.
  TemporaryHome homeB;
  const auto [byDiscovery, byAddress] = goodSubscriptionsToStage(stage, machineName, sharingPort);
  const auto wrongPassword = subscriptionToStage(
      stage, QStringLiteral("Wrong password"),
      NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), sharingPort}, QStringLiteral("nope"));
  storeSubscribingInstance(homeB, {byDiscovery, byAddress, wrongPassword});
  const QString echoB = homeB.path(QStringLiteral("transcript.txt"));
  auto envB = homeB.environment();
  envB.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echoB);

  auto a = std::make_unique<RunningApp>(homeA.environment());
  ASSERT_TRUE(a->launched()) << a->output();
  RunningApp b(envB, kSubscriberHost);
  ASSERT_TRUE(b.launched()) << b.output();

  // B's sidebar shows both good subscriptions connected; the wrong password is refused in
  // the sharing protocol's words and the row keeps offering a reconnect. Nothing after this
  // means anything if B never connects.
  ASSERT_TRUE(waitUntil([&] {
    return instanceSaidSince(b, 0, sidebarRowSays(byDiscovery, "network state connected")) &&
           instanceSaidSince(b, 0, sidebarRowSays(byAddress, "network state connected"));
  }, 60s)) << b.output();
  EXPECT_TRUE(waitUntil([&] { return b.said("Wrong password: Authentication failed - check passwords"); }, 30s))
      << b.output();
  EXPECT_TRUE(waitUntil([&] {
    return instanceSaidSince(b, 0, sidebarRowSays(wrongPassword, "network state reconnecting"));
  }, 30s)) << b.output();
  EXPECT_FALSE(instanceSaidSince(b, 0, sidebarRowSays(wrongPassword, "network state connected"))) << b.output();

  // A's sidebar counts the two subscriptions; its local API counts one subscribing machine.
  EXPECT_TRUE(waitUntil([&] { return instanceSaidSince(*a, 0, sidebarRowSays(stage, "2 subscribers")); }, 30s))
      << a->output();
  QByteArray status;
  EXPECT_TRUE(waitUntil([&] {
    status = exchange(apiPort, "GET /api/v1/network HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return status.contains("\"connectedPeers\":1");
  }, 30s)) << status.toStdString();

  // Speech on A reaches both of B's channels.
  const auto speakUntilHeard = [&](int times) {
    return speakUntilSubscriptionsHear(source, echoB, {byDiscovery, byAddress}, times);
  };
  ASSERT_TRUE(waitUntil([&] { return recordStreamsFrom(source.name()) >= 1; }, 60s)) << a->output();
  EXPECT_TRUE(speakUntilHeard(1)) << b.output();

  // A dies without a word and comes back on the same port: B reconnects by itself.
  const auto beforeRestart = b.outputSize();
  a->kill();
  EXPECT_TRUE(waitUntil([&] {
    return instanceSaidSince(b, beforeRestart, "Network error for By address") &&
           instanceSaidSince(b, beforeRestart, "Network error for By discovery");
  }, 30s)) << b.output();
  a = std::make_unique<RunningApp>(homeA.environment());
  ASSERT_TRUE(a->launched()) << a->output();
  // Both subscriptions connect again (the sidebar polls every 2 s, so it may have missed the gap).
  EXPECT_TRUE(waitUntil([&] {
    return instanceSaidSince(b, beforeRestart, "Network stream connected for By discovery") &&
           instanceSaidSince(b, beforeRestart, "Network stream connected for By address") &&
           sidebarRowShows(b, byDiscovery) == "connected" && sidebarRowShows(b, byAddress) == "connected";
  }, 60s)) << b.output();
  ASSERT_TRUE(waitUntil([&] { return recordStreamsFrom(source.name()) >= 1; }, 60s)) << a->output();
  EXPECT_TRUE(speakUntilHeard(2)) << b.output();

  EXPECT_TRUE(b.terminate()) << b.output();
  EXPECT_TRUE(a->terminate()) << a->output();
}

// Runs the application as the host `name` (so with that host's machine identifier).
QStringList asHost(const QString& name) {
  return {QStringLiteral("unshare"), QStringLiteral("--uts"), QStringLiteral("sh"), QStringLiteral("-c"),
          QStringLiteral("hostname %1 && exec \"$0\"").arg(name)};
}

// A publisher sharing one channel with no input, and the group "Crew" that holds it, under
// `machineName` on a free port.
struct StoredPublisher {
  CommunicationChannel stage;
  CommunicationGroup crew;
};
StoredPublisher storePublisher(const TemporaryHome& home, const QString& machineName) {
  CommunicationChannel stage(QUuid::createUuid());
  stage.name = QStringLiteral("Stage");
  stage.source = LocalAudioSource{std::nullopt, std::nullopt, true, QString()};
  CommunicationGroup crew(QUuid::createUuid());
  crew.name = QStringLiteral("Crew");
  crew.channels = {stage.id};
  crew.shareOnNetwork = true;
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Publisher"));
    configuration.add(stage);
    configuration.add(crew);
    writer.setConfiguration(configuration);
    NetworkSettings network;
    network.enabled = true;
    network.broadcastName = machineName;
    network.port = freePort<QTcpServer>();
    writer.setNetworkSettings(network);
  });
  return {stage, crew};
}

// Two publishers announce the same name, so whichever starts second is "Name #2". A
// subscription made to the first one follows it by its machine ID whatever name it gets:
// both start orders, the subscriber started afresh each time. Read as a screen reader reads
// it, the subscriber's inspector shows that publisher chosen and its channels listed, never a
// failure while discovery has not answered yet, and the sheet that edits a subscription to the
// publisher's group has that publisher chosen.
TEST(Application, ASubscriptionFollowsItsPublisherWhateverNameACollisionGivesIt) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  if (!mayRunAsAnotherHost()) GTEST_SKIP() << "needs unshare --uts (root)";

  const QString name = newSharerMachineName();
  const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(6);
  const QString hostOne = QStringLiteral("qv-one-") + tag;
  const QString hostTwo = QStringLiteral("qv-two-") + tag;
  TemporaryHome homeOne, homeTwo, homeSubscriber;
  const auto [stage, crew] = storePublisher(homeOne, name);
  storePublisher(homeTwo, name);

  // Subscribed as the channel picker and the group sheet store it: publisher one's machine ID
  // and name.
  const QString machineID = NetworkInfo::deviceIdentifier(hostOne, NetworkInfo::operatingSystemVersionText());
  const auto followingOne = [&](CommunicationChannel channel) {
    auto& source = std::get<NetworkChannelSource>(channel.source);
    source.machineID = machineID;
    source.machineName = name;
    return channel;
  };
  const NetworkChannelSource::Connection byDiscovery = NetworkChannelSource::BonjourConnection{machineID + name};
  const auto subscription = followingOne(subscriptionToStage(stage, QStringLiteral("Followed"), byDiscovery, {}));
  auto member = followingOne(subscriptionToStage(stage, QStringLiteral("Crew member"), byDiscovery, {}));
  std::get<NetworkChannelSource>(member.source).groupID = UuidRawValue::toText(crew.id);
  CommunicationGroup crewSubscription(QUuid::createUuid());
  crewSubscription.name = QStringLiteral("Their Crew");
  crewSubscription.channels = {member.id};
  const QUuid configurationID = storeSubscribingInstance(homeSubscriber, {subscription, member}, {crewSubscription});
  // The subscription is what the inspector shows from the start, as if the last run left it so.
  const auto selectSubscription = [&] { storeSelection(homeSubscriber, configurationID, subscription.id); };

  struct Run {
    const char* what;
    bool oneFirst;
  };
  for (const auto& run : {Run{"publisher one announced first", true}, Run{"publisher one renamed", false}}) {
    SCOPED_TRACE(run.what);
    const auto start = [&](const TemporaryHome& home, const QString& host, const QString& announced) {
      auto app = std::make_unique<RunningApp>(home.environment(), asHost(host));
      EXPECT_TRUE(app->launched()) << app->output();
      const std::string line = "Bonjour service advertised: " + announced.toStdString() + " on port";
      EXPECT_TRUE(waitUntil([&] { return app->said(line.c_str()); }, 60s)) << app->output();
      return app;
    };
    const QString renamed = name + QStringLiteral(" #2");
    auto first = start(run.oneFirst ? homeOne : homeTwo, run.oneFirst ? hostOne : hostTwo, name);
    auto second = start(run.oneFirst ? homeTwo : homeOne, run.oneFirst ? hostTwo : hostOne, renamed);
    RunningApp& one = run.oneFirst ? *first : *second;
    const QString oneIsCalled = run.oneFirst ? name : renamed;

    AccessibleDesktop desktop;
    ASSERT_TRUE(desktop.problem().isEmpty()) << desktop.problem().toStdString();
    selectSubscription();
    RunningApp subscriber(desktop.joined(homeSubscriber.environment()), asHost(QStringLiteral("qv-sub-") + tag));
    ASSERT_TRUE(subscriber.launched()) << subscriber.output();
    // From launch: the source picker comes to show publisher one chosen and the channel picker
    // its channel; then the sheet that edits the subscription to its group has it chosen, with
    // its group.
    const AccessibleRead inspector(
        desktop, subscriber.pid(),
        {QStringLiteral("until=combo box|") + oneIsCalled, QStringLiteral("until=combo box|Stage"), QStringLiteral("dump"),
         QStringLiteral("configure=Their Crew"), QStringLiteral("until=combo box|") + oneIsCalled,
         QStringLiteral("until=combo box|Crew (1 channels)"), QStringLiteral("dump")});
    EXPECT_TRUE(inspector.held) << inspector.output().toStdString() << "\n" << subscriber.output();
    // No failure at any time, while discovery had not answered yet nor after.
    for (const char* failure : {"Failed to refresh channels", "Machine not found"}) {
      EXPECT_FALSE(inspector.mentions(QLatin1String(failure))) << failure << "\n" << inspector.output().toStdString();
    }
    // Once chosen, the publisher is nowhere unavailable and its channels are listed.
    const QString shown = inspector.linesStartingWith(QStringLiteral("shown: ")).join(QLatin1Char('\n'));
    for (const char* wrong : {"(Unavailable)", "No Channels Available", "Select Machine"}) {
      EXPECT_FALSE(shown.contains(QLatin1String(wrong))) << wrong << "\n" << inspector.output().toStdString();
    }

    EXPECT_TRUE(waitUntil([&] {
      return instanceSaidSince(subscriber, 0, sidebarRowSays(subscription, "network state connected")) &&
             instanceSaidSince(subscriber, 0, sidebarRowSays(member, "network state connected"));
    }, 60s)) << subscriber.output();
    EXPECT_TRUE(waitUntil([&] { return instanceSaidSince(one, 0, sidebarRowSays(stage, "2 subscribers")); }, 30s))
        << one.output();

    EXPECT_TRUE(subscriber.terminate()) << subscriber.output();
    EXPECT_TRUE(second->terminate()) << second->output();
    EXPECT_TRUE(first->terminate()) << first->output();
  }
}

// A subscription's sidebar row names its publisher as the source picker does: by the name
// discovery lists it under now, so after a collision renamed it "Name #2" (though it still
// answers to "Name" when asked who it is), and it follows that rename while the subscription is
// never inspected. Read as a screen reader reads the row.
TEST(Application, ASidebarRowNamesItsPublisherAsThePickerDoesThroughACollisionRename) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  if (!mayRunAsAnotherHost()) GTEST_SKIP() << "needs unshare --uts (root)";

  const QString name = newSharerMachineName();
  const QString renamed = name + QStringLiteral(" #2");
  const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(6);
  const QString hostOne = QStringLiteral("qv-one-") + tag;
  const QString hostTwo = QStringLiteral("qv-two-") + tag;
  TemporaryHome homeOne, homeTwo, homeSubscriber;
  const auto stage = storePublisher(homeOne, name).stage;
  storePublisher(homeTwo, name);

  // Subscribed to publisher one as the channel picker stores it; the inspector shows a local
  // channel, as the last run left it.
  const QString machineID = NetworkInfo::deviceIdentifier(hostOne, NetworkInfo::operatingSystemVersionText());
  auto followed = subscriptionToStage(stage, QStringLiteral("Followed"),
                                      NetworkChannelSource::BonjourConnection{machineID + name}, {});
  auto& followedSource = std::get<NetworkChannelSource>(followed.source);
  followedSource.machineID = machineID;
  followedSource.machineName = name;
  CommunicationChannel desk(QUuid::createUuid());
  desk.name = QStringLiteral("Desk");
  desk.source = LocalAudioSource{std::nullopt, std::nullopt, false, QString()};
  const QUuid configurationID = storeSubscribingInstance(homeSubscriber, {desk, followed});
  storeSelection(homeSubscriber, configurationID, desk.id);

  const auto start = [&](const TemporaryHome& home, const QString& host, const QString& announced) {
    auto app = std::make_unique<RunningApp>(home.environment(), asHost(host));
    EXPECT_TRUE(app->launched()) << app->output();
    const std::string line = "Bonjour service advertised: " + announced.toStdString() + " on port";
    EXPECT_TRUE(waitUntil([&] { return app->said(line.c_str()); }, 300s)) << app->output();
    return app;
  };
  const auto rowSays = [](const QString& subtitle) {
    return QStringList{QStringLiteral("described=Followed|") + subtitle + QStringLiteral(": Stage")};
  };

  AccessibleDesktop desktop;
  ASSERT_TRUE(desktop.problem().isEmpty()) << desktop.problem().toStdString();
  auto one = start(homeOne, hostOne, name);
  RunningApp subscriber(desktop.joined(homeSubscriber.environment()), asHost(QStringLiteral("qv-sub-") + tag));
  ASSERT_TRUE(subscriber.launched()) << subscriber.output();
  const AccessibleRead before(desktop, subscriber.pid(), rowSays(name));
  EXPECT_TRUE(before.held) << before.output().toStdString() << "\n" << subscriber.output();
  EXPECT_TRUE(waitUntil([&] {
    return instanceSaidSince(subscriber, 0, sidebarRowSays(followed, "network state connected"));
  }, 300s)) << subscriber.output();

  // Publisher one comes back after publisher two took its name: it is "Name #2" now.
  EXPECT_TRUE(one->terminate()) << one->output();
  const auto beforeRename = subscriber.outputSize();
  auto two = start(homeTwo, hostTwo, name);
  one = start(homeOne, hostOne, renamed);
  const AccessibleRead after(desktop, subscriber.pid(), rowSays(renamed));
  EXPECT_TRUE(after.held) << after.output().toStdString() << "\n" << subscriber.output();
  // Connected again (the sidebar polls every 2 s, so it may have missed the gap).
  EXPECT_TRUE(waitUntil([&] {
    return instanceSaidSince(subscriber, beforeRename, "Network stream connected for Followed") &&
           sidebarRowShows(subscriber, followed) == "connected";
  }, 300s)) << subscriber.output();
  // Once it showed, the row never went back to the name the publisher answers to.
  const AccessibleRead still(desktop, subscriber.pid(), rowSays(renamed));
  EXPECT_TRUE(still.held) << still.output().toStdString();
  EXPECT_FALSE(still.mentions(QStringLiteral("described: Followed|") + name + QStringLiteral(": Stage")))
      << still.output().toStdString();

  EXPECT_TRUE(subscriber.terminate()) << subscriber.output();
  EXPECT_TRUE(one->terminate()) << one->output();
  EXPECT_TRUE(two->terminate()) << two->output();
}

// A publisher sharing the group "Hall" of `seats` channels with no input under `machineName`,
// on the port given back.
struct CrowdedPublisher {
  CommunicationGroup hall;
  std::vector<CommunicationChannel> seats;
  std::uint16_t port;
};
CrowdedPublisher storeCrowdedPublisher(const TemporaryHome& home, const QString& machineName, int seats) {
  CrowdedPublisher publisher{CommunicationGroup(QUuid::createUuid()), {}, freePort<QTcpServer>()};
  publisher.hall.name = QStringLiteral("Hall");
  publisher.hall.shareOnNetwork = true;
  for (int i = 1; i <= seats; ++i) {
    CommunicationChannel seat(QUuid::createUuid());
    seat.name = QStringLiteral("Seat %1").arg(i);
    seat.source = LocalAudioSource{std::nullopt, std::nullopt, true, QString()};
    publisher.hall.channels.append(seat.id);
    publisher.seats.push_back(seat);
  }
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Crowded"));
    for (const auto& seat : publisher.seats) configuration.add(seat);
    configuration.add(publisher.hall);
    writer.setConfiguration(configuration);
    NetworkSettings network;
    network.enabled = true;
    network.broadcastName = machineName;
    network.port = publisher.port;
    writer.setNetworkSettings(network);
  });
  return publisher;
}


QByteArray patientGet(std::uint16_t port, const QByteArray& path) { return patientRequest(port, "GET", path); }

// The subscribers `app`'s shared channels have now, by channel name, as its log counts them in
// and out.
std::map<QString, int> subscribersNow(const RunningApp& app) {
  static const QRegularExpression line(QStringLiteral("Consumer (connected \\(\\d+/\\d+\\)|removed): .* @ \\(?channel: (.*)$"),
                                       QRegularExpression::MultilineOption);
  std::map<QString, int> counts;
  for (auto match = line.globalMatch(QString::fromUtf8(app.outputSince(0))); match.hasNext();) {
    const auto found = match.next();
    counts[found.captured(2)] += found.captured(1).startsWith(QLatin1String("connected")) ? 1 : -1;
  }
  return counts;
}

// Another machine shares a group of 300 channels; a subscription to that group keeps the 100
// a sharing machine serves (so the publisher serves each of them), refuses the rest with a
// log line and a note that the group's inspector shows, and the subscriber answers its local
// API all the while.
TEST(Application, AnotherMachinesGroupKeepsOnlyWhatAPublisherServes) {
  if (!mayRunAsAnotherHost()) GTEST_SKIP() << "needs unshare --uts (root)";
  constexpr int kAnnounced = 300;
  constexpr int kServed = 100;

  const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(6);
  TemporaryHome publisherHome, subscriberHome;
  const auto publisher = storeCrowdedPublisher(publisherHome, newSharerMachineName(), kAnnounced);

  // One member of the hall, in a group of its own, as the group sheet leaves a subscription.
  auto member = subscriptionToStage(publisher.seats.front(), QStringLiteral("Seat 1"),
                                    NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), publisher.port}, {});
  std::get<NetworkChannelSource>(member.source).groupID = UuidRawValue::toText(publisher.hall.id);
  CommunicationGroup theirHall(QUuid::createUuid());
  theirHall.name = QStringLiteral("Their Hall");
  theirHall.channels = {member.id};
  QUuid configurationID;
  const auto apiPort = storeApiSettings(subscriberHome, subscribing({member}, {theirHall}, configurationID));
  // The group is what the inspector shows.
  storeSelection(subscriberHome, configurationID, theirHall.id);

  RunningApp publisherApp(publisherHome.environment(), asHost(QStringLiteral("qv-pub-") + tag));
  ASSERT_TRUE(publisherApp.launched()) << publisherApp.output();
  AccessibleDesktop desktop;
  ASSERT_TRUE(desktop.problem().isEmpty()) << desktop.problem().toStdString();
  RunningApp subscriber(desktop.joined(subscriberHome.environment()), asHost(QStringLiteral("qv-sub-") + tag));
  ASSERT_TRUE(subscriber.launched()) << subscriber.output();
  ASSERT_TRUE(apiAnswers(apiPort)) << subscriber.output();

  // While the members are added and connect, every status request is answered, until the
  // publisher serves each kept member once.
  int asked = 0;
  int unanswered = 0;
  std::map<QString, int> served;
  const auto eachOnce = [&] {
    served = subscribersNow(publisherApp);
    return std::count_if(served.begin(), served.end(), [](const auto& channel) { return channel.second == 1; }) ==
               kServed &&
           std::all_of(served.begin(), served.end(), [](const auto& channel) { return channel.second <= 1; });
  };
  EXPECT_TRUE(waitUntil([&] {
    ++asked;
    if (!patientGet(apiPort, "/api/v1/status").startsWith("HTTP/1.1 200")) ++unanswered;
    return eachOnce();
  }, 300s)) << served.size() << " channels served\n" << publisherApp.output();
  EXPECT_EQ(unanswered, 0) << "of " << asked;
  // Each kept member subscribed once: learning which machine publishes them, from its answer
  // while they connect, restarts none, so the publisher never had two of one nor refused one.
  const QString publisherSaid = QString::fromUtf8(publisherApp.outputSince(0));
  EXPECT_EQ(publisherSaid.count(QStringLiteral("Consumer connected (")), kServed) << publisherApp.output();
  EXPECT_FALSE(publisherApp.said("Too many consumers")) << publisherApp.output();

  // The refusal is said once per update in the existing words, and shown on the group.
  EXPECT_TRUE(subscriber.said("refused: 200 members beyond the 100 a sharing machine serves")) << subscriber.output();
  const QString note = QStringLiteral("Only 100 of the 300 channels this group has on the other machine were added: a "
                                      "sharing machine sends to at most 100 subscribers.");
  const AccessibleRead inspector(desktop, subscriber.pid(), {QStringLiteral("until=label|") + note});
  EXPECT_TRUE(inspector.held) << inspector.output().toStdString();

  // The group holds the kept members, each once.
  const QByteArray group = patientGet(apiPort, "/api/v1/groups/" + UuidRawValue::toText(theirHall.id).toUtf8());
  const auto body = QJsonDocument::fromJson(group.mid(group.indexOf("\r\n\r\n") + 4)).object();
  const auto members = body[QStringLiteral("data")][QStringLiteral("channelIds")].toArray();
  EXPECT_EQ(members.size(), kServed) << group.toStdString();
  QSet<QString> distinct;
  for (const auto& id : members) distinct.insert(id.toString());
  EXPECT_EQ(distinct.size(), kServed);

  EXPECT_TRUE(subscriber.terminate()) << subscriber.output();
  EXPECT_TRUE(publisherApp.terminate()) << publisherApp.output();
}

// A frozen (stopped, its connections open but silent): B notices within two keep-alive
// intervals and, once A runs again, is connected again by itself. A's channel hears a silent
// source of a sound server of this test's own, so the long wait holds up no test that uses
// the shared one.
TEST(Application, ASubscriberNoticesAFrozenSharerAndReconnectsOnceItRunsAgain) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  if (!mayRunAsAnotherHost()) GTEST_SKIP() << "needs unshare --uts (root)";

  // This test, A and B talk to a sound server of the test's own.
  PrivateSoundServer server;
  qputenv("PULSE_SERVER", server.address().toLocal8Bit());
  ASSERT_TRUE(server.start());
  PipeSource source(uniqueName(QStringLiteral("quorvel_frozen_sharer_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  AudioInputFinder finder;
  std::optional<AudioDeviceDescriptor> device;
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& d : finder.devices()) {
      if (d.identifier == source.name()) device = d;
    }
    return device.has_value();
  }, 30s));

  TemporaryHome homeA;
  const auto sharingPort = freePort<QTcpServer>();
  const QString machineName = newSharerMachineName();
  const auto stage = storeSharingInstance(homeA, *device, machineName, sharingPort, freePort<QTcpServer>());
  TemporaryHome homeB;
  const auto [byDiscovery, byAddress] = goodSubscriptionsToStage(stage, machineName, sharingPort);
  storeSubscribingInstance(homeB, {byDiscovery, byAddress});
  const QString echoB = homeB.path(QStringLiteral("transcript.txt"));
  auto envA = homeA.environment();
  envA.insert(QStringLiteral("PULSE_SERVER"), server.address());
  auto envB = homeB.environment();
  envB.insert(QStringLiteral("PULSE_SERVER"), server.address());
  envB.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echoB);

  RunningApp a(envA);
  ASSERT_TRUE(a.launched()) << a.output();
  RunningApp b(envB, kSubscriberHost);
  ASSERT_TRUE(b.launched()) << b.output();
  // Both subscriptions carry A's speech before A freezes: A's channel captures and B's
  // subscriptions are connected (what A hears before that reaches nobody), then A speaks.
  ASSERT_TRUE(waitUntil([&] { return capturedByItsChannel(a.pid(), source.name(), true); }, 120s)) << a.output();
  ASSERT_TRUE(waitUntil([&] {
    return instanceSaidSince(b, 0, "Network stream connected for By address") &&
           instanceSaidSince(b, 0, "Network stream connected for By discovery");
  }, 120s)) << b.output();
  ASSERT_TRUE(speakUntilSubscriptionsHear(source, echoB, {byDiscovery, byAddress}, 1)) << b.output();

  const auto beforeFreeze = b.outputSize();
  ::kill(static_cast<pid_t>(a.pid()), SIGSTOP);
  const bool noticed = waitUntil([&] {
    return instanceSaidSince(b, beforeFreeze, "Nothing from the publisher for 60 s") &&
           instanceSaidSince(b, beforeFreeze, "Network error for By address");
  }, 90s);
  ::kill(static_cast<pid_t>(a.pid()), SIGCONT);
  EXPECT_TRUE(noticed) << b.output();
  EXPECT_TRUE(waitUntil([&] {
    return instanceSaidSince(b, beforeFreeze, "Network stream connected for By address") &&
           instanceSaidSince(b, beforeFreeze, "Network stream connected for By discovery");
  }, 60s)) << b.output();

  EXPECT_TRUE(b.terminate()) << b.output();
  EXPECT_TRUE(a.terminate()) << a.output();
}

// The names of the channels of the stored document's active configuration; none when it
// does not decode.

// Whether only the owner may read and write the file (and nobody run it).
bool isOwnerOnly(const QString& path) {
  const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                   QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                   QFileDevice::ExeOther;
  return QFileInfo::exists(path) && (QFile::permissions(path) & all) == (QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Quitting while a shared channel streams in: the entry being handed to the main thread when
// the quit comes must go with the rest, and the subscriber ends cleanly every time.
TEST(Application, ASubscriberQuitsCleanlyOnSigtermWhileSharedEntriesArrive) {
  const auto port = freePort<QTcpServer>();
  OtherMachine sharer(QUuid::createUuid(), port);
  ASSERT_TRUE(sharer.listening(port));

  TemporaryHome home;
  const auto feed = subscriptionToStage(sharer.stage, QStringLiteral("Feed"),
                                        NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), port}, {});
  storeSubscribingInstance(home, {feed});
  const QString echoPath = home.path(QStringLiteral("transcript.txt"));
  auto env = home.environment();
  env.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echoPath);
  const auto heard = [&](const QString& text) {
    QFile echo(echoPath);
    return echo.open(QIODevice::ReadOnly) && echo.readAll().contains(text.toUtf8());
  };

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    RunningApp subscriber(env);
    ASSERT_TRUE(subscriber.launched()) << subscriber.output();
    const auto marker = QStringLiteral("connected %1").arg(round);
    ASSERT_TRUE(waitUntil([&] {
      if (heard(marker)) return true;
      sharer.say(marker);
      return false;
    }, 60s)) << subscriber.output();
    // A burst still streaming in when the quit comes.
    for (int i = 0; i < 300; ++i) sharer.say(QStringLiteral("entry %1 of round %2").arg(i).arg(round));
    EXPECT_TRUE(subscriber.terminate()) << subscriber.output();
  }
}

// Killed in the middle of a steady stream of API changes (never a pause long enough for the
// debounce), the application leaves a document that decodes and holds every change it had
// stored: the stream itself is saved at the save's maximum wait, twice over before the kill,
// without a pause; the next run shows them.
TEST(Application, KilledDuringABurstOfApiChangesKeepsEveryChangeOlderThanTheMaximumWait) {
  TemporaryHome home;
  const auto port = storeApiSettings(home);
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(apiAnswers(port)) << app.output();

  QStringList changes;
  qsizetype storedBefore = 0;  // how many of the changes, oldest first, the document held last
  int saves = 0;
  const auto change = [&] {
    const auto name = QStringLiteral("Burst %1").arg(changes.size() + 1, 3, 10, QLatin1Char('0'));
    // A save under way on a loaded machine may hold the answer for seconds.
    const auto response = patientRequest(port, "POST", "/api/v1/channels", R"({"name":")" + name.toUtf8() + R"("})");
    changes.append(name);
    return response.startsWith("HTTP/1.1 2");
  };
  // The bound only ends a run that hangs.
  while (saves < 2 && changes.size() < 300) {
    ASSERT_TRUE(change()) << app.output();
    spinEventLoop(600ms);
    const auto stored = storedChannelNames(home);
    if (!stored) continue;  // read while it was being replaced
    qsizetype held = 0;
    while (held < changes.size() && stored->contains(changes[held])) ++held;
    if (held > storedBefore) {
      ++saves;
      storedBefore = held;
    }
  }
  ASSERT_EQ(saves, 2) << "the document is not saved while changes never pause\n" << app.output();
  ASSERT_TRUE(change());
  ASSERT_TRUE(app.kill());

  const auto stored = storedChannelNames(home);
  ASSERT_TRUE(stored.has_value()) << "the stored document does not decode";
  for (qsizetype i = 0; i < storedBefore; ++i) {
    EXPECT_TRUE(stored->contains(changes[i])) << changes[i].toStdString() << " missing from "
                                              << stored->join(u',').toStdString();
  }

  RunningApp again(home.environment());
  ASSERT_TRUE(again.launched()) << again.output();
  QByteArray listed;
  ASSERT_TRUE(waitUntil([&] {
    listed = apiRequest(port, "GET", "/api/v1/channels");
    return listed.startsWith("HTTP/1.1 200");
  }, 30s)) << again.output();
  for (const auto& name : *stored) EXPECT_TRUE(listed.contains(name.toUtf8())) << listed.toStdString();
  EXPECT_TRUE(again.terminate()) << again.output();
}

// At start-up the settings file becomes owner-only; a stored document that cannot be read is
// copied aside, owner-only, and a quit without changes leaves it as it was.
TEST(Application, AnUnreadableDocumentIsKeptAsideAndSurvivesAQuitWithoutChanges) {
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"garbage", QByteArrayLiteral("\xff\xff\xff\xff\x01\x02 not a document")},
      {"plain text", QByteArrayLiteral("My channels: Stage, Desk\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryHome home;
    {
      QSettings settings(home.settingsPath(), QSettings::IniFormat);
      settings.setValue(QStringLiteral("showInProgressAnimation"), false);
    }
    ASSERT_TRUE(QFile::setPermissions(home.settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString documentPath = home.path(QStringLiteral("config/Quorvel/Quorvel.persistedData"));
    {
      QFile document(documentPath);
      ASSERT_TRUE(document.open(QIODevice::WriteOnly));
      document.write(c.bytes);
    }

    RunningApp app(home.environment());
    ASSERT_TRUE(app.launched()) << app.output();
    EXPECT_TRUE(app.said("Error loading data.")) << app.output();
    EXPECT_TRUE(isOwnerOnly(home.settingsPath()));
    EXPECT_TRUE(app.terminate()) << app.output();
    EXPECT_TRUE(app.said("the stored document stays as it is")) << app.output();

    EXPECT_EQ(home.storedDocument(), c.bytes);
    const auto aside = QDir(home.path(QStringLiteral("config/Quorvel")))
                           .entryInfoList({QStringLiteral("Quorvel.persistedData.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile copy(aside.first().filePath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), c.bytes);
    EXPECT_TRUE(isOwnerOnly(copy.fileName()));
  }
}

// A save that cannot write (the document's place is taken by a directory) is reported as
// failed, not as saved, and the directory keeps its mode.
TEST(Application, AFailedSaveIsReportedAndChangesNoMode) {
  TemporaryHome home;
  const auto port = freePort<QTcpServer>();
  writeStoredSettings(home, [&](DataController& writer) {
    writer.setApiPort(port);
    writer.setApiEnabled(true);
  });
  const QString documentPath = home.path(QStringLiteral("config/Quorvel/Quorvel.persistedData"));
  ASSERT_TRUE(QFile::remove(documentPath));
  ASSERT_TRUE(QDir().mkpath(documentPath));
  const auto mode = QFile::permissions(documentPath);

  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] {
    return apiRequest(port, "POST", "/api/v1/channels", R"({"name":"Unsaved"})").startsWith("HTTP/1.1 2");
  }, 30s)) << app.output();
  EXPECT_TRUE(waitUntil([&] { return app.said("Error saving data."); }, 30s)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_FALSE(app.said("Saved Data")) << app.output();
  EXPECT_TRUE(QFileInfo(documentPath).isDir());
  EXPECT_EQ(QFile::permissions(documentPath), mode);
}

}  // namespace

