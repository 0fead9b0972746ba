// The built application driven by the clients people use: curl for the local API and its
// webhooks, liblo (its oscsend tool and its library) for OSC over UDP and TCP.

#include "Automation/Automation.h"
#include "Automation/AutomationConversion.h"
#include "Control/ActivityLogEntry.h"
#include "Control/OSCCodec.h"
#include "Control/SlipFraming.h"
#include "Data/DataController.h"
#include "Model/CommunicationChannel.h"
#include "RunningApplication.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <lo/lo.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

struct EdgeAnswer {
  int status = 0;
  nlohmann::json body;
  std::string text;
};

// One request with curl, the path sent exactly as given.
EdgeAnswer curlRequest(std::uint16_t port, const QString& method, const QString& path, const QByteArray& body = {}) {
  QProcess process;
  QStringList arguments{"-s", "--path-as-is", "-m", "30", "-X", method, "-w", "\n%{http_code}"};
  if (method != QLatin1String("GET")) arguments << "-H" << "Content-Type: application/json" << "--data-binary" << "@-";
  arguments << QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
  process.start(QStringLiteral("curl"), arguments);
  process.write(body);
  process.closeWriteChannel();
  if (!process.waitForFinished(30000)) return {};
  const QByteArray out = process.readAllStandardOutput();
  const auto cut = out.lastIndexOf('\n');
  EdgeAnswer answer;
  answer.status = out.mid(cut + 1).toInt();
  answer.text = out.left(cut).toStdString();
  answer.body = nlohmann::json::parse(answer.text, nullptr, false);
  return answer;
}

Automation edgeAutomation(const QString& name, AutomationTrigger::Value trigger, std::vector<AutomationAction::Value> actions) {
  Automation made = Automation::makeNew();
  made.name = name;
  made.trigger.value = std::move(trigger);
  made.actions.clear();
  for (auto& action : actions) {
    SequencedAutomationAction step;
    step.action.value = std::move(action);
    made.actions.push_back(step);
  }
  return made;
}

void storeEdges(DataController& writer, const std::vector<Automation>& automations, std::uint16_t apiPort) {
  SessionConfiguration configuration;
  configuration.setName(QStringLiteral("Edges"));
  QList<QVAutomation> messages;
  for (const auto& a : automations) messages.append(makeAutomationMessage(a));
  configuration.setAutomations(messages);
  writer.setConfiguration(configuration);
  writer.setApiPort(apiPort);
  writer.setApiEnabled(true);
}

std::vector<std::string> activityLines(std::uint16_t port) {
  std::vector<std::string> summaries;
  const EdgeAnswer answer = curlRequest(port, "GET", "/api/v1/activity?limit=200");
  if (answer.status != 200 || !answer.body.is_object()) return summaries;
  for (const auto& entry : answer.body["data"]) summaries.push_back(entry.value("summary", std::string()));
  return summaries;
}

std::vector<std::string> transcriptTexts(std::uint16_t port) {
  std::vector<std::string> texts;
  const EdgeAnswer transcript = curlRequest(port, "GET", "/api/v1/transcript?limit=200");
  if (transcript.status != 200 || !transcript.body.is_object()) return texts;
  for (const auto& entry : transcript.body["data"]) texts.push_back(entry.value("text", std::string()));
  return texts;
}

long linesWith(const std::vector<std::string>& lines, const std::string& part) {
  return std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.find(part) != std::string::npos; });
}

// Polls /status from the program's start, so that what comes next is sent the moment the
// local API first answers.
bool apiFirstAnswers(std::uint16_t port) {
  return waitUntil([&] { return !apiRequest(port, "GET", "/api/v1/status").isEmpty(); }, 60s);
}

// Whether the answers on `port` were this run's: it started its API there once (a restart
// would have dropped requests) and never failed to bind it (another program answered then).
bool servedByThisRun(RunningApp& app, std::uint16_t port) {
  const std::string started = "Application API server started on port " + std::to_string(port);
  if (!waitUntil([&] { return app.said(started.c_str()); }, 20s)) return false;
  const QString output = QString::fromStdString(app.output());
  return output.count(QStringLiteral("Application API server started")) == 1 &&
         !output.contains(QStringLiteral("Application API server bind failed"));
}

// A liblo UDP server collecting the string arguments of what it receives.
struct OSCListener {
  std::vector<std::string> values;
  lo_server server = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
  OSCListener() {
    lo_server_add_method(server, nullptr, nullptr,
                         [](const char*, const char* types, lo_arg** argv, int argc, lo_message, void* data) -> int {
                           auto* self = static_cast<OSCListener*>(data);
                           for (int i = 0; i < argc; ++i)
                             if (types[i] == 's') self->values.emplace_back(&argv[i]->s);
                           return 0;
                         },
                         this);
  }
  ~OSCListener() { lo_server_free(server); }
  std::uint16_t port() const { return static_cast<std::uint16_t>(lo_server_get_port(server)); }
  bool heard(const std::string& value, std::chrono::seconds within) {
    return waitUntil([&] {
      lo_server_recv_noblock(server, 100);
      return std::find(values.begin(), values.end(), value) != values.end();
    }, within);
  }
};

// liblo's TCP (a 4-byte length before each packet) and oscsend reach the automations; a time tag
// reads as seconds with a fraction; a destination pointing at the program's own port makes no
// loop; a send to a TCP peer that is down shows as failed.
TEST(AutomationEdges, OscFromLibloOverTcpRunsAutomationsWithoutLoopsAndFailedSendsShowAsFailed) {
  TemporaryHome home;
  const auto oscPort = freePort<QUdpSocket>();
  const auto apiPort = freePort<QTcpServer>();
  OSCListener listener;
  OSCDestination relay;
  relay.name = QStringLiteral("Listener");
  relay.host = QStringLiteral("127.0.0.1");
  relay.port = listener.port();
  OSCDestination myself = relay;
  myself.id = QUuid::createUuid();
  myself.name = QStringLiteral("Myself");
  myself.port = oscPort;
  OSCDestination down = relay;
  down.id = QUuid::createUuid();
  down.name = QStringLiteral("Down");
  down.port = freePort<QTcpServer>();
  down.transport = OSCDestination::Transport::tcp;
  writeStoredSettings(home, [&](DataController& writer) {
    OSCServerConfiguration osc;
    osc.isEnabled = true;
    osc.receivePort = oscPort;
    writer.setOscServerConfiguration(osc);
    writer.setOscDestinations({relay, myself, down});
    storeEdges(writer,
          {edgeAutomation(QStringLiteral("Relay"), OSCTrigger{QStringLiteral("/e2e/go"), {}},
                      {OSCSend{relay.id, OSCMessage{QStringLiteral("/e2e/fired"), {OSCArgument::string("{value}")}}}}),
           edgeAutomation(QStringLiteral("Loop"), OSCTrigger{QStringLiteral("/e2e/loop"), {}},
                      {OSCSend{myself.id, OSCMessage{QStringLiteral("/e2e/loop"), {}}}}),
           edgeAutomation(QStringLiteral("Down"), OSCTrigger{QStringLiteral("/e2e/down"), {}},
                      {OSCSend{down.id, OSCMessage{QStringLiteral("/via/tcp"), {OSCArgument::string("x")}}}})},
          apiPort);
  });
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  const QString tcpUrl = QStringLiteral("osc.tcp://127.0.0.1:%1").arg(oscPort);

  // oscsend over TCP, framed the way liblo frames it.
  const bool relayed = waitUntil([&] {
    QProcess::execute(QStringLiteral("oscsend"), {tcpUrl, QStringLiteral("/e2e/go"), QStringLiteral("s"),
                                                  QStringLiteral("from oscsend")});
    return listener.heard("from oscsend", 1s);
  }, 30s);
  ASSERT_TRUE(relayed) << app.output();

  // A time tag of 1.5 s from liblo's library over TCP.
  lo_address tcp = lo_address_new_with_proto(LO_TCP, "127.0.0.1", std::to_string(oscPort).c_str());
  lo_message tagged = lo_message_new();
  lo_message_add_timetag(tagged, lo_timetag{1, 0x80000000u});
  ASSERT_GT(lo_send_message(tcp, "/e2e/go", tagged), 0) << lo_address_errstr(tcp);
  lo_message_free(tagged);
  EXPECT_TRUE(listener.heard("1.5", 10s)) << app.output();

  // One trigger from outside; its action reaches the program's own port and triggers nothing.
  lo_send(tcp, "/e2e/loop", "");
  lo_send(tcp, "/e2e/down", "");
  lo_address_free(tcp);
  std::vector<std::string> lines;
  ASSERT_TRUE(waitUntil([&] {
    lines = activityLines(apiPort);
    return linesWith(lines, "Automations ignore OSC messages this program sent to itself") > 0 && linesWith(lines, "/via/tcp") > 0;
  }, 20s)) << app.output();
  spinEventLoop(1000ms);  // a loop would run hundreds of times in this second
  lines = activityLines(apiPort);
  EXPECT_EQ(linesWith(lines, "Loop \u2192 Send OSC"), 1);
  EXPECT_EQ(linesWith(lines, "Automations ignore OSC messages this program sent to itself (/e2e/loop from port"), 1);
  EXPECT_EQ(linesWith(lines, "/via/tcp \"x\" failed (Down: Could not connect"), 1);
  EXPECT_TRUE(app.terminate()) << app.output();
}

// The runs started by one OSC bundle, each typing its text into a channel, reach the transcript
// in the bundle's order.
TEST(AutomationEdges, TextsTypedByTheRunsOfOneBundleKeepItsOrder) {
  TemporaryHome home;
  const auto oscPort = freePort<QUdpSocket>();
  const auto apiPort = freePort<QTcpServer>();
  constexpr int kMessages = 20;
  CommunicationChannel stage(QUuid::createUuid());
  stage.name = QStringLiteral("Stage");
  std::vector<Automation> typists;
  for (int i = 0; i < kMessages; ++i) {
    typists.push_back(edgeAutomation(QStringLiteral("Typist %1").arg(i), OSCTrigger{QStringLiteral("/e2e/text/%1").arg(i), {}},
                                     {SendTextToChannelPayload{AutomationTarget::channel(stage.id), QStringLiteral("t%1").arg(i)}}));
  }
  writeStoredSettings(home, [&](DataController& writer) {
    OSCServerConfiguration osc;
    osc.isEnabled = true;
    osc.receivePort = oscPort;
    osc.enableTCP = false;
    writer.setOscServerConfiguration(osc);
    storeEdges(writer, typists, apiPort);
    auto configuration = writer.configuration();
    configuration.add(stage);
    writer.setConfiguration(configuration);
  });
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return curlRequest(apiPort, "GET", "/api/v1/status").status == 200; }, 30s)) << app.output();
  ASSERT_TRUE(waitUntil([&] { return curlRequest(apiPort, "GET", "/api/v1/osc/server").body["data"]["isListening"] == true; }, 30s));

  lo_address udp = lo_address_new("127.0.0.1", std::to_string(oscPort).c_str());
  lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
  for (int i = 0; i < kMessages; ++i) {
    lo_message message = lo_message_new();
    lo_bundle_add_message(bundle, ("/e2e/text/" + std::to_string(i)).c_str(), message);
  }
  ASSERT_GT(lo_send_bundle(udp, bundle), 0);
  lo_bundle_free_recursive(bundle);
  lo_address_free(udp);

  std::vector<std::string> texts;
  EXPECT_TRUE(waitUntil([&] {
    texts = transcriptTexts(apiPort);
    return texts.size() >= std::size_t(kMessages);
  }, 30s)) << app.output();
  std::vector<std::string> expected;
  for (int i = 0; i < kMessages; ++i) expected.push_back("t" + std::to_string(i));
  EXPECT_EQ(texts, expected);
  EXPECT_TRUE(app.terminate()) << app.output();
}

// The moment the local API first answers it holds the stored automations: a webhook sent right
// then runs, and every request after it is answered, by this program's one server.
TEST(AutomationEdges, AWebhookSentTheMomentTheApiFirstAnswersRunsAndEveryRequestIsAnswered) {
  TemporaryHome home;
  const auto apiPort = freePort<QTcpServer>();
  writeStoredSettings(home, [&](DataController& writer) {
    storeEdges(writer,
               {edgeAutomation(QStringLiteral("Bell"), AutomationTrigger::HTTPWebhook{QStringLiteral("door bell")},
                               {AutomationAction::ShowWindow{}})},
               apiPort);
  });
  RunningApp app(home.environment());
  ASSERT_TRUE(apiFirstAnswers(apiPort)) << app.output();
  const EdgeAnswer first = curlRequest(apiPort, "POST", "/api/v1/webhooks/door%20bell");
  EXPECT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(first.body["data"]["triggered"], true) << first.text;

  constexpr int kRounds = 10;
  for (int i = 0; i < kRounds; ++i) {
    const EdgeAnswer hook = curlRequest(apiPort, "POST", "/api/v1/webhooks/door%20bell");
    EXPECT_EQ(hook.status, 200) << i << ": " << hook.text;
    const EdgeAnswer listed = curlRequest(apiPort, "GET", "/api/v1/automations");
    EXPECT_EQ(listed.status, 200) << i << ": " << listed.text;
    EXPECT_EQ(listed.body["data"].size(), 1u) << listed.text;
  }
  EXPECT_EQ(linesWith(activityLines(apiPort), "Triggered: Bell"), kRounds + 1);
  EXPECT_TRUE(servedByThisRun(app, apiPort)) << app.output();
  EXPECT_TRUE(app.launched()) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

// Settings with the OSC server on `oscPort` (UDP and TCP, every interface), the automations
// and one channel, Stage, the first item; and the OSC destinations given.
void storeOscEdges(const TemporaryHome& home, std::uint16_t oscPort, std::uint16_t apiPort,
                   const std::vector<Automation>& automations, const CommunicationChannel& stage,
                   const QList<OSCDestination>& destinations = {}) {
  writeStoredSettings(home, [&](DataController& writer) {
    OSCServerConfiguration osc;
    osc.isEnabled = true;
    osc.receivePort = oscPort;
    writer.setOscServerConfiguration(osc);
    writer.setOscDestinations(destinations);
    storeEdges(writer, automations, apiPort);
    auto configuration = writer.configuration();
    configuration.add(stage);
    writer.setConfiguration(configuration);
  });
}

// True once the local API says the OSC server listens (before the API answers too).
bool oscListening(std::uint16_t apiPort) {
  return waitUntil([&] {
    const EdgeAnswer answer = curlRequest(apiPort, "GET", "/api/v1/osc/server");
    return answer.status == 200 && answer.body.value(nlohmann::json::json_pointer("/data/isListening"), false);
  }, 30s);
}

// With no interface set the server answers on IPv6 loopback too, over UDP and TCP; a trigger
// pattern that cannot be compiled still fires on its own text.
TEST(AutomationEdges, OscOverIPv6LoopbackReachesTheCommandsAndAnUnusablePatternMatchesItsOwnText) {
  TemporaryHome home;
  const auto oscPort = freePort<QUdpSocket>();
  const auto apiPort = freePort<QTcpServer>();
  CommunicationChannel stage(QUuid::createUuid());
  stage.name = QStringLiteral("Stage");
  storeOscEdges(home, oscPort, apiPort,
                {edgeAutomation(QStringLiteral("Literal"), OSCTrigger{QStringLiteral("/bad/[z-a]"), {}},
                                {SendTextToChannelPayload{AutomationTarget::channel(stage.id), QStringLiteral("literal {address}")}})},
                stage);
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(oscListening(apiPort)) << app.output();

  // liblo speaks IPv4 only; these clients are Qt's sockets with the program's own encoder.
  const auto packet = [](const QString& address, const QString& text) {
    return *OSCCodec::encodeMessage(OSCMessage{address, {OSCArgument::string(text)}});
  };
  QUdpSocket udp;
  ASSERT_TRUE(udp.bind(QHostAddress::LocalHostIPv6, 0));
  const QByteArray overUdp = packet(QStringLiteral("/quorvel/channel/1/send"), QStringLiteral("over UDP to ::1"));
  ASSERT_EQ(udp.writeDatagram(overUdp, QHostAddress::LocalHostIPv6, oscPort), overUdp.size());
  QTcpSocket tcp;
  tcp.connectToHost(QHostAddress::LocalHostIPv6, oscPort);
  ASSERT_TRUE(tcp.waitForConnected(10000)) << tcp.errorString().toStdString();
  tcp.write(SlipFraming::encode(packet(QStringLiteral("/quorvel/channel/1/send"), QStringLiteral("over TCP to ::1"))));
  ASSERT_TRUE(tcp.waitForBytesWritten(10000));
  for (const char* text : {"over UDP to ::1", "over TCP to ::1"})
    EXPECT_TRUE(waitUntil([&] { return linesWith(transcriptTexts(apiPort), text) == 1; }, 20s)) << text << app.output();

  // The built-in ping answers an IPv6 sender at its address.
  const QByteArray ping = *OSCCodec::encodeMessage(OSCMessage{QStringLiteral("/quorvel/ping"), {}});
  ASSERT_EQ(udp.writeDatagram(ping, QHostAddress::LocalHostIPv6, oscPort), ping.size());
  ASSERT_TRUE(waitUntil([&] { return udp.hasPendingDatagrams() || udp.waitForReadyRead(100); }, 20s));
  QByteArray pong(int(udp.pendingDatagramSize()), Qt::Uninitialized);
  udp.readDatagram(pong.data(), pong.size());
  const auto answered = OSCCodec::decodePacket(pong);
  ASSERT_TRUE(answered && answered->size() == 1);
  EXPECT_EQ(answered->front(), (OSCMessage{QStringLiteral("/quorvel/pong"), {OSCArgument::int32(1)}}));

  const QByteArray literal = *OSCCodec::encodeMessage(OSCMessage{QStringLiteral("/bad/[z-a]"), {}});
  ASSERT_EQ(udp.writeDatagram(literal, QHostAddress::LocalHostIPv6, oscPort), literal.size());
  EXPECT_TRUE(waitUntil([&] { return linesWith(transcriptTexts(apiPort), "literal /bad/[z-a]") == 1; }, 20s)) << app.output();

  // The same from a client that encodes and frames on its own (npm osc).
  const auto client = runTestClient(QStringLiteral("osc-over-ipv6.mjs"), {QString::number(oscPort)});
  ASSERT_EQ(client.exitCode, 0) << client.output.toStdString();
  EXPECT_EQ(client.output.trimmed().toStdString(), "answer to /quorvel/ping: /quorvel/pong 1");
  for (const char* text : {"osc.js: UDP to ::1", "osc.js: TCP to ::1"})
    EXPECT_TRUE(waitUntil([&] { return linesWith(transcriptTexts(apiPort), text) == 1; }, 20s)) << text << app.output();
  EXPECT_TRUE(waitUntil([&] { return linesWith(transcriptTexts(apiPort), "literal /bad/[z-a]") == 2; }, 20s)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

// Only automations keep out of what the program sends to its own OSC port: a built-in command
// an automation sends there runs, while an automation listening for it does not fire.
TEST(AutomationEdges, ABuiltInCommandSentToTheProgramsOwnPortRunsButTriggersNoAutomation) {
  TemporaryHome home;
  const auto oscPort = freePort<QUdpSocket>();
  const auto apiPort = freePort<QTcpServer>();
  CommunicationChannel stage(QUuid::createUuid());
  stage.name = QStringLiteral("Stage");
  OSCDestination myself;
  myself.name = QStringLiteral("Myself");
  myself.host = QStringLiteral("127.0.0.1");
  myself.port = oscPort;
  storeOscEdges(home, oscPort, apiPort,
                {edgeAutomation(QStringLiteral("Relay"), OSCTrigger{QStringLiteral("/e2e/relay"), {}},
                                {OSCSend{myself.id, OSCMessage{QStringLiteral("/quorvel/channel/1/send"),
                                                               {OSCArgument::string("relayed to itself")}}}}),
                 edgeAutomation(QStringLiteral("Listener"), OSCTrigger{QStringLiteral("/quorvel/channel/1/send"), {}},
                                {SendTextToChannelPayload{AutomationTarget::channel(stage.id), QStringLiteral("heard {address}")}})},
                stage, {myself});
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(oscListening(apiPort)) << app.output();

  lo_address udp = lo_address_new("127.0.0.1", std::to_string(oscPort).c_str());
  ASSERT_GT(lo_send(udp, "/e2e/relay", ""), 0);
  lo_address_free(udp);
  std::vector<std::string> lines;
  EXPECT_TRUE(waitUntil([&] { return linesWith(transcriptTexts(apiPort), "relayed to itself") == 1; }, 20s)) << app.output();
  EXPECT_TRUE(waitUntil([&] {
    lines = activityLines(apiPort);
    return linesWith(lines, "Automations ignore OSC messages this program sent to itself (/quorvel/channel/1/send from port") == 1;
  }, 20s)) << app.output();
  EXPECT_EQ(linesWith(lines, "Triggered: Relay"), 1);
  EXPECT_EQ(linesWith(lines, "Triggered: Listener"), 0);
  EXPECT_EQ(linesWith(transcriptTexts(apiPort), "heard "), 0);
  EXPECT_TRUE(app.terminate()) << app.output();
}

// What an automation sends to the program's own port is the automation's doing: an automation
// that runs itself through the built-in trigger command, or whose text sent there holds its own
// keyword, runs once more and is then held back by the chain pause, said once, so the loop ends.
struct OwnPortLoop {
  const char* name;
  std::function<Automation(const CommunicationChannel& stage, const OSCDestination& myself)> automation;
  const char* start;      // the built-in command that starts it from outside, with one string
  const char* startText;
  const char* cause;
};

TEST(AutomationEdges, AnAutomationLoopingThroughTheProgramsOwnPortIsHeldBack) {
  const OwnPortLoop loops[] = {
      {"Loop",
       [](const CommunicationChannel&, const OSCDestination& myself) {
         return edgeAutomation(QStringLiteral("Loop"), OSCTrigger{QStringLiteral("/e2e/loop"), {}},
                               {OSCSend{myself.id, OSCMessage{QStringLiteral("/quorvel/automation/trigger"),
                                                              {OSCArgument::string("Loop")}}}});
       },
       "/e2e/loop", nullptr, "an OSC command this program sent to itself"},
      {"Ping",
       [](const CommunicationChannel& stage, const OSCDestination& myself) {
         return edgeAutomation(QStringLiteral("Ping"), MessageFilter{stage.id, {QStringLiteral("ping")}, false},
                               {OSCSend{myself.id, OSCMessage{QStringLiteral("/quorvel/channel/1/send"),
                                                              {OSCArgument::string("{value} again")}}}});
       },
       "/quorvel/channel/1/send", "ping", "text an automation posted"},
  };
  for (const auto& loop : loops) {
    SCOPED_TRACE(loop.name);
    TemporaryHome home;
    const auto oscPort = freePort<QUdpSocket>();
    const auto apiPort = freePort<QTcpServer>();
    CommunicationChannel stage(QUuid::createUuid());
    stage.name = QStringLiteral("Stage");
    OSCDestination myself;
    myself.name = QStringLiteral("Myself");
    myself.host = QStringLiteral("127.0.0.1");
    myself.port = oscPort;
    storeOscEdges(home, oscPort, apiPort, {loop.automation(stage, myself)}, stage, {myself});
    RunningApp app(home.environment());
    ASSERT_TRUE(app.launched()) << app.output();
    ASSERT_TRUE(oscListening(apiPort)) << app.output();

    lo_address udp = lo_address_new("127.0.0.1", std::to_string(oscPort).c_str());
    ASSERT_GT(loop.startText ? lo_send(udp, loop.start, "s", loop.startText) : lo_send(udp, loop.start, ""), 0);
    lo_address_free(udp);
    const std::string held = std::string("Not run: ") + loop.name + " (fired again within a second by " + loop.cause + ")";
    std::vector<std::string> lines;
    EXPECT_TRUE(waitUntil([&] {
      lines = activityLines(apiPort);
      return linesWith(lines, held) > 0;
    }, 30s)) << app.output();
    // Once held back the automation sends nothing more: nothing can start it again.
    lines = activityLines(apiPort);
    EXPECT_EQ(linesWith(lines, std::string("Triggered: ") + loop.name), 2) << linesWith(lines, "");
    EXPECT_EQ(linesWith(lines, held), 1);
    if (loop.startText) EXPECT_EQ(transcriptTexts(apiPort), (std::vector<std::string>{"ping", "ping again", "ping again again"}));
    EXPECT_TRUE(app.terminate()) << app.output();
  }
}

// A long string from an outside sender, and the automation send that passes it on, are listed
// in the activity cut to a few hundred characters with their full length said; what is sent
// on is not cut.
TEST(AutomationEdges, ALongOscStringIsListedCutWithItsLengthAndPassedOnWhole) {
  TemporaryHome home;
  const auto oscPort = freePort<QUdpSocket>();
  const auto apiPort = freePort<QTcpServer>();
  OSCListener listener;
  OSCDestination relay;
  relay.name = QStringLiteral("Listener");
  relay.host = QStringLiteral("127.0.0.1");
  relay.port = listener.port();
  CommunicationChannel stage(QUuid::createUuid());
  stage.name = QStringLiteral("Stage");
  storeOscEdges(home, oscPort, apiPort,
                {edgeAutomation(QStringLiteral("Relay"), OSCTrigger{QStringLiteral("/e2e/big"), {}},
                                {OSCSend{relay.id, OSCMessage{QStringLiteral("/e2e/passed"), {OSCArgument::string("{value}")}}}})},
                stage, {relay});
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(oscListening(apiPort)) << app.output();

  const std::string big(60'000, 'x');
  lo_address udp = lo_address_new("127.0.0.1", std::to_string(oscPort).c_str());
  ASSERT_GT(lo_send(udp, "/e2e/big", "s", big.c_str()), 0) << lo_address_errstr(udp);
  lo_address_free(udp);
  EXPECT_TRUE(listener.heard(big, 30s)) << app.output();

  // `/e2e/big "x…x"` is 60,011 characters, `/e2e/passed "x…x"` 60,014; each is cut to the
  // limit, its note of 20 characters included.
  const std::string ellipsis = "\u2026";
  const auto kept = [](std::size_t prefix) { return std::string(ActivityLogEntry::kSummaryLimit - 20 - prefix, 'x'); };
  const std::string received = "/e2e/big \"" + kept(10) + ellipsis + " (60011 characters)";
  const std::string passed = "/e2e/passed \"" + kept(13) + ellipsis + " (60014 characters)";
  std::vector<std::string> lines;
  EXPECT_TRUE(waitUntil([&] {
    lines = activityLines(apiPort);
    return linesWith(lines, "/e2e/passed") > 0;
  }, 30s)) << app.output();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), received), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), passed), 1);
  const EdgeAnswer page = curlRequest(apiPort, "GET", "/api/v1/activity?limit=200");
  EXPECT_LT(page.text.size(), 20'000u);
  EXPECT_TRUE(app.terminate()) << app.output();
}

// Lines an OSC controller sends are a person's: each runs the keyword automation, however close
// together. Only text an automation posted is held back when it comes again within a second,
// and the activity list says so.
TEST(AutomationEdges, EveryLineAnOscControllerSendsRunsKeywordAutomationsAndAHeldBackRunIsListed) {
  TemporaryHome home;
  const auto oscPort = freePort<QUdpSocket>();
  const auto apiPort = freePort<QTcpServer>();
  CommunicationChannel stage(QUuid::createUuid());
  stage.name = QStringLiteral("Stage");
  Automation cue = edgeAutomation(QStringLiteral("Cue"), MessageFilter{stage.id, {QStringLiteral("cue")}, false},
                                  {AutomationAction::ShowWindow{}});
  Automation echo = edgeAutomation(QStringLiteral("Echo"), MessageFilter{stage.id, {QStringLiteral("echo")}, false},
                                   {SendTextToChannelPayload{AutomationTarget::channel(stage.id), QStringLiteral("echo")}});
  storeOscEdges(home, oscPort, apiPort, {cue, echo}, stage);
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(oscListening(apiPort)) << app.output();

  lo_address udp = lo_address_new("127.0.0.1", std::to_string(oscPort).c_str());
  for (int line = 1; line <= 6; ++line) {
    if (line > 1) spinEventLoop(300ms);  // the pace of the report; every line must count
    ASSERT_GT(lo_send(udp, "/quorvel/channel/1/send", "s", ("cue " + std::to_string(line)).c_str()), 0);
  }
  std::vector<std::string> lines;
  EXPECT_TRUE(waitUntil([&] {
    lines = activityLines(apiPort);
    return linesWith(lines, "Triggered: Cue") == 6;
  }, 30s)) << app.output();

  // "echo" from the controller runs Echo; Echo's own "echo" runs it once more; the next comes
  // within the second and is held back, with one entry saying so.
  ASSERT_GT(lo_send(udp, "/quorvel/channel/1/send", "s", "echo"), 0);
  lo_address_free(udp);
  EXPECT_TRUE(waitUntil([&] {
    lines = activityLines(apiPort);
    return linesWith(lines, "Not run: Echo") > 0;
  }, 30s)) << app.output();
  EXPECT_EQ(linesWith(lines, "Not run: Echo (fired again within a second by text an automation posted)"), 1);
  EXPECT_EQ(linesWith(lines, "Triggered: Echo"), 2);
  EXPECT_EQ(linesWith(lines, "Not run: Cue"), 0);
  EXPECT_TRUE(app.terminate()) << app.output();
}

// Webhook paths arrive as HTTP clients send them: each segment percent-decoded and compared in
// Unicode NFC. An escaped slash stays inside its segment, so it reaches no stored path with a
// slash, nor the literal text "a%2Fb" (which "a%252Fb" names).
TEST(AutomationEdges, WebhookPathsArePercentDecodedPerSegmentAndComparedInNfc) {
  TemporaryHome home;
  const auto apiPort = freePort<QTcpServer>();
  std::vector<Automation> hooks;
  for (const QString& path : {QStringLiteral("door bell"), QStringLiteral("t\u00fcr"), QStringLiteral("caf\u00e9/\u00fc"),
                              QStringLiteral("a%2Fb"), QStringLiteral("a/b")})
    hooks.push_back(edgeAutomation(path, AutomationTrigger::HTTPWebhook{path}, {AutomationAction::ShowWindow{}}));
  writeStoredSettings(home, [&](DataController& writer) { storeEdges(writer, hooks, apiPort); });
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return curlRequest(apiPort, "GET", "/api/v1/status").status == 200; }, 30s)) << app.output();

  struct Case {
    const char* path;
    int status;
  };
  const Case cases[] = {
      {"door%20bell", 200},
      {"t%C3%BCr", 200},
      {"tu%CC%88r", 200},                 // decomposed ü
      {"caf%C3%A9/%C3%BC", 200},
      {"cafe%CC%81/u%CC%88", 200},        // decomposed é and ü
      {"a/b", 200},
      {"a%2Fb", 404},                     // one segment "a/b": no stored path has it
      {"a%252Fb", 200},                   // the literal "a%2Fb"
      {"door%2", 400},                    // a broken escape
      {"%FF", 400},                       // not UTF-8
      {"door", 404},
  };
  for (const auto& c : cases) {
    const EdgeAnswer answer = curlRequest(apiPort, "POST", QStringLiteral("/api/v1/webhooks/") + QLatin1String(c.path));
    EXPECT_EQ(answer.status, c.status) << c.path << ": " << answer.text;
  }
  const auto lines = activityLines(apiPort);
  EXPECT_EQ(linesWith(lines, "a%2Fb \u2192 Show window"), 1);
  EXPECT_EQ(linesWith(lines, "t\u00fcr \u2192 Show window"), 2);
  EXPECT_TRUE(servedByThisRun(app, apiPort)) << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
}

// What can run is accepted and kept as written; what cannot is refused with its reason; a
// server that could not open its port says so, and the same settings again retry it.
TEST(AutomationEdges, TheApiKeepsWhatRunsRefusesWhatCannotAndReportsAServerThatIsNotListening) {
  TemporaryHome home;
  const auto apiPort = freePort<QTcpServer>();
  const auto oscPort = freePort<QUdpSocket>();
  QUdpSocket blocker;
  ASSERT_TRUE(blocker.bind(QHostAddress::AnyIPv4, oscPort));
  FlashWindowPayload emptyFlash;
  emptyFlash.duration = 0;
  emptyFlash.fontSize = 0;
  HTTPRequestPayload slow{HTTPMethod::get, QStringLiteral("http://127.0.0.1:9/{value}"), {}, {}, 900};
  const Automation stored = edgeAutomation(QStringLiteral("Stored"), AutomationTrigger::HTTPWebhook{QStringLiteral("s")},
                                       {emptyFlash, slow});
  writeStoredSettings(home, [&](DataController& writer) {
    OSCServerConfiguration osc;
    osc.isEnabled = true;
    osc.receivePort = oscPort;
    writer.setOscServerConfiguration(osc);
    storeEdges(writer, {stored}, apiPort);
  });
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return curlRequest(apiPort, "GET", "/api/v1/status").status == 200; }, 30s)) << app.output();

  // Loading kept what was stored: the exported document still holds an empty flash and a
  // timeout beyond the longest a run waits.
  const EdgeAnswer exported = curlRequest(apiPort, "GET", "/api/v1/configurations/Edges/export");
  ASSERT_EQ(exported.status, 200) << exported.text;
  const auto document = nlohmann::json::parse(
      QByteArray::fromBase64(QByteArray::fromStdString(exported.body["data"]["data"].get<std::string>())).toStdString(),
      nullptr, false);
  ASSERT_TRUE(document.is_object()) << exported.text;
  const auto& actions = document["automations"][0]["actions"];
  ASSERT_EQ(actions.size(), 2u) << document.dump();
  EXPECT_FALSE(actions[0]["action"]["flashWindow"].contains("duration")) << document.dump();
  EXPECT_FALSE(actions[0]["action"]["flashWindow"].contains("fontSize")) << document.dump();
  EXPECT_EQ(actions[1]["action"]["httpRequest"]["timeout"], 900) << document.dump();

  struct Case {
    const char* action;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {R"({"type":"httpRequest","url":"http://{query.host}/hit"})", 400, "placeholders cannot set the scheme or host"},
      {R"({"type":"httpRequest","url":"http://{value}/x"})", 400, "placeholders cannot set the scheme or host"},
      {R"({"type":"httpRequest","url":"http://h/{value}","timeout":-1})", 201, ""},
      {R"({"type":"clearTranscript","target":"dynamic:"})", 201, ""},
      {R"({"type":"showWindow","delay":-2})", 201, ""},
  };
  for (const auto& c : cases) {
    const QByteArray body = QByteArray(R"({"name":"N","trigger":{"type":"httpWebhook","path":"n"},"actions":[)") +
                            c.action + "]}";
    const EdgeAnswer answer = curlRequest(apiPort, "POST", "/api/v1/automations", body);
    EXPECT_EQ(answer.status, c.status) << c.action << ": " << answer.text;
    if (c.status == 400) {
      EXPECT_EQ(answer.body["error"]["message"], c.message) << answer.text;
    } else if (answer.status == 201) {
      // What was accepted can be written back unchanged.
      const std::string created = answer.body["data"]["id"];
      const EdgeAnswer back = curlRequest(apiPort, "PUT", QStringLiteral("/api/v1/automations/%1").arg(QString::fromStdString(created)),
                               QByteArray::fromStdString(answer.body["data"].dump()));
      EXPECT_EQ(back.status, 200) << back.text;
    }
  }

  // The port is taken: the server is enabled but not listening.
  EdgeAnswer server = curlRequest(apiPort, "GET", "/api/v1/osc/server");
  EXPECT_EQ(server.body["data"]["isEnabled"], true) << server.text;
  EXPECT_EQ(server.body["data"]["isListening"], false) << server.text;
  blocker.close();
  const QByteArray same = QStringLiteral(R"({"isEnabled":true,"receivePort":%1})").arg(oscPort).toUtf8();
  EXPECT_EQ(curlRequest(apiPort, "PUT", "/api/v1/osc/server", same).status, 200);
  EXPECT_TRUE(waitUntil([&] {
    server = curlRequest(apiPort, "GET", "/api/v1/osc/server");
    return server.body["data"]["isListening"] == true;
  }, 20s)) << server.text;
  EXPECT_TRUE(app.terminate()) << app.output();
}

// Loops through the program's own webhooks end: an automation whose HTTP action calls its own
// webhook, and two that call each other's, each fire again from such a request only after the
// chain pause, and the activity list says so once per loop instead of filling up.
// An HTTP action whose server takes the connection and never answers says, in the activity
// list, how long it waited, not that it was "canceled".
TEST(AutomationEdges, AnHttpActionLeftWithoutAnAnswerSaysItTimedOut) {
  QTcpServer silent;  // takes the connection and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  TemporaryHome home;
  const auto apiPort = freePort<QTcpServer>();
  const std::vector<Automation> automations{edgeAutomation(
      QStringLiteral("Slow"), AutomationTrigger::HTTPWebhook{QStringLiteral("slow")},
      {HTTPRequestPayload{HTTPMethod::get, QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()), {}, {}, 1}})};
  writeStoredSettings(home, [&](DataController& writer) { storeEdges(writer, automations, apiPort); });
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return curlRequest(apiPort, "GET", "/api/v1/status").status == 200; }, 30s)) << app.output();
  EXPECT_EQ(curlRequest(apiPort, "POST", QStringLiteral("/api/v1/webhooks/slow")).status, 200);
  std::vector<std::string> lines;
  EXPECT_TRUE(waitUntil([&] {
    lines = activityLines(apiPort);
    return linesWith(lines, "HTTP Request failed: timed out after 1 s") == 1;
  }, 30s)) << app.output();
  EXPECT_EQ(linesWith(lines, "anceled"), 0);
  EXPECT_TRUE(app.terminate()) << app.output();
}

TEST(AutomationEdges, LoopsThroughTheProgramsOwnWebhooksAreHeldBackAndListedOnce) {
  TemporaryHome home;
  const auto apiPort = freePort<QTcpServer>();
  const auto hook = [apiPort](const char* path) {
    return HTTPRequestPayload{HTTPMethod::post, QStringLiteral("http://127.0.0.1:%1/api/v1/webhooks/%2").arg(apiPort).arg(QLatin1String(path)),
                              {}, {}, 30};
  };
  const std::vector<Automation> automations{
      edgeAutomation(QStringLiteral("Self"), AutomationTrigger::HTTPWebhook{QStringLiteral("self")}, {hook("self")}),
      edgeAutomation(QStringLiteral("Ping"), AutomationTrigger::HTTPWebhook{QStringLiteral("ping")}, {hook("pong")}),
      edgeAutomation(QStringLiteral("Pong"), AutomationTrigger::HTTPWebhook{QStringLiteral("pong")}, {hook("ping")})};
  writeStoredSettings(home, [&](DataController& writer) { storeEdges(writer, automations, apiPort); });
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return curlRequest(apiPort, "GET", "/api/v1/status").status == 200; }, 30s)) << app.output();

  const std::string cause = "(fired again within a second by a webhook request an automation made)";
  struct Case {
    const char* path;
    std::vector<const char*> names;  // the automations of the loop
  };
  const Case cases[] = {{"self", {"Self"}}, {"ping", {"Ping", "Pong"}}};
  const auto heldBack = [&cause](const std::vector<std::string>& lines, const Case& c) {
    long held = 0;
    for (const char* name : c.names) held += linesWith(lines, std::string("Not run: ") + name + " " + cause);
    return held;
  };
  for (const auto& c : cases) {
    EXPECT_EQ(curlRequest(apiPort, "POST", QStringLiteral("/api/v1/webhooks/") + QLatin1String(c.path)).status, 200);
    std::vector<std::string> lines;
    ASSERT_TRUE(waitUntil([&] {
      lines = activityLines(apiPort);
      return heldBack(lines, c) > 0;
    }, 30s)) << c.path << "\n" << app.output();
    // A loop that went on would list thousands of runs.
    for (const char* name : c.names) {
      EXPECT_GE(linesWith(lines, std::string("Triggered: ") + name), 1) << name;
      EXPECT_LE(linesWith(lines, std::string("Triggered: ") + name), 4) << name;
    }
    EXPECT_EQ(heldBack(lines, c), 1) << c.path;
  }
  // The first loop stayed stopped while the second ran.
  const auto lines = activityLines(apiPort);
  EXPECT_LE(linesWith(lines, "Triggered: Self"), 4);
  EXPECT_EQ(heldBack(lines, cases[0]), 1);
  EXPECT_TRUE(app.terminate()) << app.output();
}

// The answer to new OSC server settings tells what they opened: each changed port answers
// listening (the start is awaited), and with the TCP port taken the answer and the activity
// list say the server is UDP-only; the same settings again, once the port is free, open TCP.
TEST(AutomationEdges, TheOscServerAnswerTellsWhatEachHalfOpened) {
  TemporaryHome home;
  const auto apiPort = freePort<QTcpServer>();
  writeStoredSettings(home, [&](DataController& writer) { storeEdges(writer, {}, apiPort); });
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(waitUntil([&] { return curlRequest(apiPort, "GET", "/api/v1/status").status == 200; }, 30s)) << app.output();
  const auto put = [&](std::uint16_t port) {
    return curlRequest(apiPort, "PUT", "/api/v1/osc/server",
                       QStringLiteral(R"({"isEnabled":true,"receivePort":%1})").arg(port).toUtf8());
  };

  for (int change = 0; change < 3; ++change) {
    const auto port = freePort<QUdpSocket>();
    const EdgeAnswer answer = put(port);
    ASSERT_EQ(answer.status, 200) << answer.text;
    const auto& data = answer.body["data"];
    EXPECT_EQ(data["receivePort"], port) << answer.text;
    EXPECT_EQ(data["isListening"], true) << answer.text;
    EXPECT_EQ(data["isStarting"], false) << answer.text;
    EXPECT_EQ(data["udp"]["isListening"], true) << answer.text;
    EXPECT_EQ(data["tcp"]["isListening"], true) << answer.text;
  }

  const auto port = freePort<QUdpSocket>();
  auto blocker = std::make_unique<QTcpServer>();
  ASSERT_TRUE(blocker->listen(QHostAddress::Any, port));
  EdgeAnswer answer = put(port);
  ASSERT_EQ(answer.status, 200) << answer.text;
  EXPECT_EQ(answer.body["data"]["isListening"], true) << answer.text;
  EXPECT_EQ(answer.body["data"]["udp"]["isListening"], true) << answer.text;
  EXPECT_EQ(answer.body["data"]["tcp"]["isListening"], false) << answer.text;
  EXPECT_TRUE(answer.body["data"]["tcp"].contains("error")) << answer.text;
  const std::string udpOnly = "OSC server started on port " + std::to_string(port) + " over UDP only; TCP could not start: ";
  EXPECT_EQ(linesWith(activityLines(apiPort), udpOnly), 1);

  blocker.reset();
  answer = put(port);
  EXPECT_EQ(answer.body["data"]["tcp"]["isListening"], true) << answer.text;
  EXPECT_FALSE(answer.body["data"]["tcp"].contains("error")) << answer.text;
  const auto lines = activityLines(apiPort);
  EXPECT_EQ(linesWith(lines, "OSC server started on port " + std::to_string(port) + " (UDP and TCP)"), 1);
  EXPECT_EQ(linesWith(lines, "OSC server started on port "), 5);

  // The TCP half now answers: a message over TCP reaches the program.
  lo_address tcp = lo_address_new_with_proto(LO_TCP, "127.0.0.1", std::to_string(port).c_str());
  ASSERT_GT(lo_send(tcp, "/via/tcp/after/retry", ""), 0);
  lo_address_free(tcp);
  EXPECT_TRUE(waitUntil([&] { return linesWith(activityLines(apiPort), "/via/tcp/after/retry") == 1; }, 30s));
  EXPECT_TRUE(app.terminate()) << app.output();
}

}  // namespace
