#include "AudioUtility/PulseFixture.h"
#include "PacedSpeech.h"
#include "RunningApplication.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <vector>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

// Another program takes the port the application chose for a channel's helper in the moment
// between the application's choice and the helper's start, as a second copy of the program on
// the same machine does. The built application runs from a folder of its own, beside a
// stand-in for its helper program that names each port it is started on and waits for the
// test's word before it becomes the real helper.
namespace {

// A listening socket on 127.0.0.1, as another program holds a port.
class PortHeldElsewhere {
 public:
  explicit PortHeldElsewhere(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    holds_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
             ::listen(fd_, 4) == 0;
  }
  ~PortHeldElsewhere() {
    if (fd_ >= 0) ::close(fd_);
  }
  PortHeldElsewhere(const PortHeldElsewhere&) = delete;
  PortHeldElsewhere& operator=(const PortHeldElsewhere&) = delete;
  bool holds() const { return holds_; }

 private:
  int fd_ = -1;
  bool holds_ = false;
};

class GatedHelperProgram {
 public:
  GatedHelperProgram() {
    const QDir folder(dir_.path());
    // A link, not a copy, where it can be: the sanitised program is large.
    for (const char* name : {"Quorvel", "openapi.yaml"}) {
      const QString from = QStringLiteral(QUORVEL_BIN_DIR "/") + QLatin1String(name);
      const QString to = folder.filePath(QLatin1String(name));
      if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) QFile::copy(from, to);
    }
    const QString script = folder.filePath(QStringLiteral("Quorvel Helper (Input Processing)"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) ADD_FAILURE() << "cannot write the stand-in helper";
    // A model check (no port) goes straight on; a server start waits, at most two minutes.
    file.write(QStringLiteral("#!/bin/sh\n"
                              "port=\n"
                              "previous=\n"
                              "for argument in \"$@\"; do\n"
                              "  [ \"$previous\" = --port ] && port=$argument\n"
                              "  previous=$argument\n"
                              "done\n"
                              "if [ -n \"$port\" ]; then\n"
                              "  echo \"$port\" >> '%1/ports'\n"
                              "  tries=0\n"
                              "  while [ ! -e \"%1/go-$port\" ]; do\n"
                              "    tries=$((tries + 1))\n"
                              "    [ $tries -gt 2400 ] && exit 3\n"
                              "    sleep 0.05\n"
                              "  done\n"
                              "fi\n"
                              "exec '%2' \"$@\"\n")
                   .arg(dir_.path(), builtHelperProgram())
                   .toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  QString application() const { return QDir(dir_.path()).filePath(QStringLiteral("Quorvel")); }

  // The ports the helper was started on so far, in order.
  std::vector<std::uint16_t> ports() const {
    QFile file(QDir(dir_.path()).filePath(QStringLiteral("ports")));
    std::vector<std::uint16_t> ports;
    if (!file.open(QIODevice::ReadOnly)) return ports;
    for (const auto& line : file.readAll().split('\n')) {
      bool ok = false;
      const auto port = line.trimmed().toUShort(&ok);
      if (ok) ports.push_back(port);
    }
    return ports;
  }

  // The helper started on `port` goes on.
  void release(std::uint16_t port) {
    QFile go(QDir(dir_.path()).filePath(QStringLiteral("go-%1").arg(port)));
    if (!go.open(QIODevice::WriteOnly)) ADD_FAILURE() << "cannot release the helper on port " << port;
  }

 private:
  QTemporaryDir dir_;
};

bool isTheSpokenCommand(const QString& text) {
  return text.contains(QStringLiteral("go forward")) && text.contains(QStringLiteral("meters"));
}

// The error lines of the channels and their helpers.
std::vector<std::string> speechErrorLines(const std::string& output) {
  std::vector<std::string> errors;
  for (const auto& line : QString::fromStdString(output).split(QLatin1Char('\n'))) {
    if (line.contains(QStringLiteral(" error [Speech")) || line.contains(QStringLiteral(" error [Active Channel"))) {
      errors.push_back(line.toStdString());
    }
  }
  return errors;
}

}  // namespace

// The helper finds its port taken: the application starts another at once on the next free
// port, without an error, a report of an unexpected end or a wait of the restart back-off, and
// the channel hears.
TEST(AHelperPort, TakenByAnotherProgramIsLeftForTheNextAtOnce) {
  QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio");
  PipeSource source(uniqueName(QStringLiteral("quorvel_port_")), 1, 16000);
  ASSERT_TRUE(source.loaded());
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(source.name()).has_value(); }, 30s));
  TemporaryHome home;
  const auto channels = storeChannels(home, {&source}, SpeechEngine::apple());
  const QString echo = home.path(QStringLiteral("transcript.txt"));
  auto environment = home.environment();
  environment.insert(QStringLiteral("QUORVEL_TRANSCRIPT_ECHO"), echo);
  GatedHelperProgram helper;
  RunningApp app(environment, {}, {}, helper.application());
  ASSERT_TRUE(app.launched()) << app.output();

  ASSERT_TRUE(waitUntil([&] { return !helper.ports().empty(); }, 120s)) << app.output();
  const auto taken = helper.ports().front();
  // Taken by someone else already, it is as good: the helper cannot have it either.
  PortHeldElsewhere holder(taken);
  helper.release(taken);
  std::set<std::uint16_t> released{taken};
  const auto heard = [&] {
    for (const auto port : helper.ports()) {
      if (released.insert(port).second) helper.release(port);
    }
    for (const auto& entry : readEcho(echo)) {
      if (entry.channel == channels[0].id && isTheSpokenCommand(entry.text)) return true;
    }
    return false;
  };
  ASSERT_TRUE(speakCommandUntil(source, heard)) << app.output();

  const auto ports = helper.ports();
  ASSERT_GE(ports.size(), 2u) << app.output();
  EXPECT_NE(ports[1], taken);
  EXPECT_TRUE(app.said("was taken by another program")) << app.output();
  EXPECT_FALSE(app.said("ended unexpectedly")) << app.output();
  EXPECT_FALSE(app.said("ended on its own")) << "no wait of the restart back-off\n" << app.output();
  const auto errors = speechErrorLines(app.output());
  EXPECT_TRUE(errors.empty()) << errors.front() << "\n" << app.output();
  EXPECT_TRUE(app.terminate()) << app.output();
  EXPECT_EQ(helpersOf(app.pid()), 0);
}
