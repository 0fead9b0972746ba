// The built application driven over OSC the way shell scripts drive it: nc and socat send a
// file of packets, finish sending and wait for the answers; a controller sends window and font
// commands back to back.

#include "Control/OSCCodec.h"
#include "Control/OSCStreamFraming.h"
#include "Control/SlipFraming.h"
#include "Data/DataController.h"
#include "RunningApplication.h"
#include "UI/Shell/WindowPreferences.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSettings>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

QByteArray packet(const QString& address) { return *OSCCodec::encodeMessage(OSCMessage{address, {}}); }

// Stores two channels and the OSC server on `port`, over UDP and TCP.
void storeOscAndTwoChannels(const TemporaryHome& home, std::uint16_t port) {
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Scripts"));
    for (const QString& name : {QStringLiteral("Front Desk"), QStringLiteral("Stage Left")}) {
      CommunicationChannel channel(QUuid::createUuid());
      channel.name = name;
      configuration.add(channel);
    }
    writer.setConfiguration(configuration);
    OSCServerConfiguration osc;
    osc.isEnabled = true;
    osc.receivePort = port;
    writer.setOscServerConfiguration(osc);
  });
}

// The addresses of the OSC packets in a stream framed either way.
std::vector<std::string> addressesIn(const QByteArray& stream) {
  std::vector<std::string> addresses;
  OSCStreamFraming framing(OSCCodec::kMaxPacketSize);
  for (const auto& frame : framing.feed(stream.constData(), std::size_t(stream.size()))) {
    const auto messages = OSCCodec::decodePacket(frame);
    if (!messages) {
      addresses.push_back("(undecodable)");
      continue;
    }
    for (const auto& message : *messages) addresses.push_back(message.addressPattern.toStdString());
  }
  return addresses;
}

// Asks over UDP until the server answers a ping (it opens a moment after launch).
bool serverAnswers(std::uint16_t port) {
  QUdpSocket socket;
  if (!socket.bind(QHostAddress::LocalHost, 0)) return false;
  return waitUntil([&] {
    socket.writeDatagram(packet(QStringLiteral("/quorvel/ping")), QHostAddress::LocalHost, port);
    if (!socket.waitForReadyRead(500)) return false;
    while (socket.hasPendingDatagrams()) {
      QByteArray datagram(int(socket.pendingDatagramSize()), '\0');
      socket.readDatagram(datagram.data(), datagram.size());
      const auto messages = OSCCodec::decodePacket(datagram);
      if (messages && !messages->empty() && messages->front().addressPattern == QLatin1String("/quorvel/pong")) return true;
    }
    return false;
  }, 60s);
}

// One run of a client program: `input` on its standard input, then its end of input; what it
// printed. The bound only detects a client left waiting for a connection that never closes.
struct ClientRun {
  bool ended = false;
  QByteArray output;
};

ClientRun runClient(const QString& program, const QStringList& arguments, const QByteArray& input) {
  QProcess process;
  process.start(program, arguments);
  ClientRun run;
  if (!process.waitForStarted(30000)) return run;
  process.write(input);
  process.closeWriteChannel();
  run.ended = process.waitForFinished(60000);
  if (!run.ended) process.kill(), process.waitForFinished(5000);
  run.output = process.readAllStandardOutput();
  return run;
}

// Scripts pipe a file of packets into nc or socat, which sends it, says it has finished sending,
// and prints what comes back until the program closes the connection. Every answer owed,
// including those still being made when the input ended, arrives in the client's framing, and
// the program then closes the connection (nc -N waits for nothing else).
TEST(OscScriptClients, AClientThatHasFinishedSendingGetsEveryAnswerBeforeTheConnectionCloses) {
  TemporaryHome home;
  const auto port = freePort<QUdpSocket>();
  storeOscAndTwoChannels(home, port);
  RunningApp app(home.environment());
  ASSERT_TRUE(app.launched()) << app.output();
  ASSERT_TRUE(serverAnswers(port)) << app.output();

  const QString portText = QString::number(port);
  const QString tcp = QStringLiteral("TCP:127.0.0.1:") + portText;
  struct Client {
    const char* name;
    QString program;
    QStringList arguments;
  };
  // Both end when the program closes the connection (socat's wait after the input ends only
  // bounds a hang); nc -q would wait out its delay whatever the program does.
  const Client clients[] = {
      {"nc -N", QStringLiteral("nc"), {QStringLiteral("-N"), QStringLiteral("127.0.0.1"), portText}},
      {"socat -t", QStringLiteral("socat"), {QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("-"), tcp}},
  };
  struct Framing {
    const char* name;
    QByteArray (*frame)(const QByteArray&);
  };
  const Framing framings[] = {{"SLIP", &SlipFraming::encode}, {"length prefix", &OSCStreamFraming::encodeLengthPrefixed}};
  struct Request {
    QString address;
    std::vector<std::string> answers;
  };
  const Request requests[] = {
      {QStringLiteral("/quorvel/ping"), {"/quorvel/pong"}},
      {QStringLiteral("/quorvel/channel/list"),
       {"/quorvel/channel/list/reply", "/quorvel/channel/list/reply", "/quorvel/channel/list/end"}},
  };
  constexpr int kRounds = 3;
  for (const auto& client : clients) {
    for (const auto& framing : framings) {
      for (const auto& request : requests) {
        for (int round = 0; round < kRounds; ++round) {
          const ClientRun run = runClient(client.program, client.arguments, framing.frame(packet(request.address)));
          const std::string what = std::string(client.name) + ", " + framing.name + ", " +
                                   request.address.toStdString() + ", round " + std::to_string(round + 1);
          EXPECT_TRUE(run.ended) << what << ": the connection stayed open";
          EXPECT_EQ(addressesIn(run.output), request.answers) << what;
          // Answered in the framing it was asked in.
          EXPECT_EQ(run.output.startsWith('\0'), framing.frame == &OSCStreamFraming::encodeLengthPrefixed) << what;
        }
      }
    }
  }
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_FALSE(app.said("Failed to send reply")) << app.output();
}

// A controller hides the window, shows it and enlarges its text, back to back, several times
// from the session's first hide on: every increase reaches the window shown just before it,
// over UDP and over TCP alike. Each burst ends with a ping whose answer says it was handled.
TEST(OscScriptClients, AnIncreaseRightAfterTheWindowIsShownIsAppliedEveryTime) {
  const QString key = WindowPreferences::main().key(WindowPreferences::kFontSize);
  constexpr int kRounds = 3;
  for (const bool overTcp : {false, true}) {
    const char* transport = overTcp ? "TCP" : "UDP";
    TemporaryHome home;
    const auto port = freePort<QUdpSocket>();
    storeOscAndTwoChannels(home, port);
    RunningApp app(home.environment());
    ASSERT_TRUE(app.launched()) << transport << app.output();
    ASSERT_TRUE(serverAnswers(port)) << transport << app.output();

    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    QTcpSocket tcp;
    if (overTcp) {
      tcp.connectToHost(QHostAddress::LocalHost, port);
      ASSERT_TRUE(tcp.waitForConnected(30000)) << tcp.errorString().toStdString();
    }
    QByteArray fromTcp;
    const auto sendAll = [&](const QStringList& addresses) {
      if (overTcp) {
        QByteArray stream;
        for (const auto& address : addresses) stream += SlipFraming::encode(packet(address));
        tcp.write(stream);
        tcp.flush();
      } else {
        for (const auto& address : addresses) udp.writeDatagram(packet(address), QHostAddress::LocalHost, port);
      }
    };
    const auto ponged = [&] {
      return waitUntil([&] {
        if (overTcp) {
          tcp.waitForReadyRead(100);
          fromTcp += tcp.readAll();
          return addressesIn(fromTcp).size() == 1;
        }
        if (!udp.waitForReadyRead(100)) return false;
        QByteArray datagram(int(udp.pendingDatagramSize()), '\0');
        udp.readDatagram(datagram.data(), datagram.size());
        return true;
      }, 60s);
    };
    for (int round = 0; round < kRounds; ++round) {
      // All three back to back, then the show and the increase back to back once the hide is
      // done: the window's state may have caught up with a command or not.
      for (const bool hiddenFirst : {false, true}) {
        QStringList commands{QStringLiteral("/quorvel/window/hide")};
        if (hiddenFirst) {
          fromTcp.clear();
          sendAll({QStringLiteral("/quorvel/window/hide"), QStringLiteral("/quorvel/ping")});
          ASSERT_TRUE(ponged()) << transport << ", round " << round + 1 << app.output();
          commands.clear();
        }
        fromTcp.clear();
        sendAll(commands + QStringList{QStringLiteral("/quorvel/window/show"), QStringLiteral("/quorvel/font/increase"),
                                       QStringLiteral("/quorvel/ping")});
        ASSERT_TRUE(ponged()) << transport << ", round " << round + 1 << app.output();
      }
    }
    ASSERT_TRUE(app.terminate()) << transport << app.output();
    const QSettings stored(home.settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(stored.value(key, WindowPreferences::kDefaultFontSize).toDouble(),
              WindowPreferences::kDefaultFontSize + 4 * kRounds)
        << transport;
  }
}

}  // namespace
