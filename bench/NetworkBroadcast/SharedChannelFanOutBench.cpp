// What a publisher's sharing costs per delivered message when its channels are fed the way
// speech feeds them, on loopback, with real gRPC subscribers in a process of their own:
// 1 channel x 10 subscribers and 10 channels x 10 subscribers (the most the product allows).
//
// How each number is taken (printed with the report too):
// - Speech: per channel one message every 200 ms, the 5-per-second limit of partial results:
//   each utterance of the LibriVox recordings' transcription (pocketsphinx-testdata) grows
//   word by word as partial results and ends with its final result, so a final comes every
//   few seconds. Channels are spread evenly over the 200 ms.
// - Bench publisher: this program with --publisher, a TranscriptBroadcastServer on
//   127.0.0.1 whose entries reach the server's strand through an EntryHandOff, as the
//   application's sharing service hands them over; the strand's runtime has one thread, as
//   the application's publisher does. Its CPU is its own getrusage(SELF) over the
//   speaking window: the whole process, speech producer included.
// - Application: the built program (build/bin/Quorvel, offscreen, a home of its own) sharing
//   the same number of channels; the same schedule of text is posted to its channels through
//   its local API (POST /api/v1/channels/<id>/send; every post is a final, the numbered ones
//   checked for order). Its CPU is
//   its CPU clock (clock_getcpuclockid) over the window.
// - Baseline: the same publisher without subscribers, in the same run. The figure is
//   (CPU with subscribers - CPU without) / messages the subscribers received. Bound 40 us.
// - Socket floor: the same schedule on plain loopback TCP without gRPC, one frame per message
//   and subscriber and a 26-byte answer per frame (runSocketFloor): what the machine's kernel
//   alone costs for that traffic, and each publisher's figure as a multiple of it.
// - Plain gRPC: this program with --plain-grpc, the textbook server of gRPC's completion-queue
//   API (PlainGrpcPublisher: one thread waits on the server's queue, the speaking thread writes
//   each message to the channel's subscribers itself), against itself without subscribers: what
//   gRPC costs for this traffic without any of the publisher's own design. "Its writes alone" is
//   the speaking thread's share (the Write calls, each sending at once): a part no design that
//   writes each message to each subscriber can avoid.
// - Subscribers: this program with --subscribers, each a TranscriptBroadcastClient on its own
//   connection, as subscribers on machines of their own are (a runtime each: the subscriptions
//   of one runtime share a connection to a publisher); they check that every final came, in
//   order, and take its latency (arrival - the entry's date; one machine, wall clock,
//   millisecond resolution).
// - The machine is shared: /proc/loadavg is printed, and each figure is the median of its runs.
// Needs the test services (their environment, for the application) and the release build's
//   cmake --build build --target Quorvel bench_sharedchannel
//   bench_sharedchannel [--seconds=S] [--runs=N] [--cases=1x10,10x10] [--no-app]
#include "../support/LoopbackPublisher.h"
#include "../support/ProcessFigures.h"
#include "PlainGrpcPublisher.h"
#include "CommonHelpers/ActorRuntime.h"
#include "CommonHelpers/UuidRawValue.h"
#include "NetworkBroadcast/EntryHandOff.h"
#include "NetworkBroadcast/ResponseStream.h"
#include "NetworkBroadcast/SharingMessages.h"
#include "NetworkBroadcast/SharingCalls.h"
#include "NetworkBroadcast/TranscriptBroadcastClient.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"
#include "RunningApplication.h"
#include "Transcript/TranscriptEntry.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QUuid>

#include <boost/asio/post.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quorvel;
using namespace quorvel::bench;
using namespace quorvel::test;
using Clock = std::chrono::steady_clock;

constexpr double kBound = 40.0;       // us of publisher CPU per delivered message
constexpr double kAgreement = 1.5;    // the application's figure against the bench publisher's
constexpr auto kSlot = std::chrono::milliseconds(200);  // per channel: the partial results' limit
const char* kTranscription = "/usr/share/pocketsphinx/test/data/librivox/transcription";

double threadCpuSeconds() {
  timespec at{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
  return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) / 1e9;
}

double ownCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return "unknown";
  return file.readAll().trimmed().toStdString();
}

// The utterances of the recordings' transcription, as lists of words.
std::vector<QStringList> utterances() {
  std::vector<QStringList> result;
  QFile file(QString::fromLatin1(kTranscription));
  if (file.open(QIODevice::ReadOnly)) {
    for (const auto& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
      QString text = line;
      text = text.left(text.indexOf(QLatin1Char('('))).trimmed().toLower();  // "words (fileid)"
      const auto words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (!words.isEmpty()) result.push_back(words);
    }
  }
  if (result.empty()) result.push_back(QStringLiteral("go forward ten meters").split(QLatin1Char(' ')));
  return result;
}

// One channel's speech: every call gives the next message, the utterance so far (a partial
// result) or, once all its words were said, the utterance numbered (its final result).
class Speaker {
 public:
  explicit Speaker(const std::vector<QStringList>& words) : words_(words) {}
  struct Message {
    QString text;
    bool final = false;
  };
  Message next() {
    const auto& current = words_[utterance_ % words_.size()];
    if (word_ >= current.size()) {
      const QString text = QString::number(finals_++) + QLatin1Char(' ') + current.join(QLatin1Char(' '));
      ++utterance_;
      word_ = 0;
      return {text, true};
    }
    return {current.mid(0, ++word_).join(QLatin1Char(' ')), false};
  }
  int finals() const { return finals_; }

 private:
  const std::vector<QStringList>& words_;
  std::size_t utterance_ = 0;
  int word_ = 0;
  int finals_ = 0;
};

// Runs `say(channel, message)` for every channel on the speech schedule for `span`; the
// messages said.
template <typename Say>
int speak(int channels, std::chrono::seconds span, Say say, std::vector<int>* finals = nullptr) {
  const auto words = utterances();
  std::vector<Speaker> speakers(channels, Speaker(words));
  const auto step = kSlot / channels;
  const auto start = Clock::now();
  const long total = static_cast<long>(span / kSlot) * channels;
  for (long i = 0; i < total; ++i) {
    std::this_thread::sleep_until(start + step * i);
    const int c = static_cast<int>(i % channels);
    say(c, speakers[c].next());
  }
  if (finals) {
    finals->clear();
    for (const auto& speaker : speakers) finals->push_back(speaker.finals());
  }
  return static_cast<int>(total);
}

// ---------------------------------------------------------------- subscribers (child process)

// Connects `perChannel` subscribers to each channel, says READY, counts what they receive
// until a line comes on stdin, then says RESULT <fewest finals> <most finals> <received>
// <finals out of order> <p50 ms> <p99 ms>.
int runSubscribers(int port, const QStringList& channelIDs, int perChannel) {
  const int count = perChannel * static_cast<int>(channelIDs.size());
  // A runtime per subscriber: subscriptions of one runtime share one connection to a publisher,
  // and these stand for subscribers on machines of their own.
  std::vector<std::unique_ptr<ActorRuntime>> runtimes;
  for (int i = 0; i < count; ++i) runtimes.push_back(std::make_unique<ActorRuntime>(1));
  std::vector<std::shared_ptr<TranscriptBroadcastClient>> clients;
  std::vector<std::shared_ptr<TranscriptBroadcastClient::EntryStream>> streams;
  for (int i = 0; i < count; ++i) {
    NetworkChannelSource source(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"),
                                                                       static_cast<std::uint16_t>(port)});
    source.channelID = channelIDs[i % channelIDs.size()];
    auto client = TranscriptBroadcastClient::create(
        *runtimes[i], {source, QStringLiteral("bench"), QStringLiteral("subscriber-%1").arg(i)});
    std::promise<tl::expected<std::shared_ptr<TranscriptBroadcastClient::EntryStream>, ClientError>> promise;
    client->connect({}, std::nullopt, [&](auto result) { promise.set_value(std::move(result)); });
    auto stream = promise.get_future().get();
    if (!stream) {
      std::printf("FAILED %s\n", stream.error().description().toStdString().c_str());
      return 1;
    }
    clients.push_back(client);
    streams.push_back(*stream);
  }
  std::printf("READY\n");
  std::fflush(stdout);

  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<double> latencies;  // ms, final entries of every subscriber
  std::vector<int> finals(count, 0);
  std::vector<int> received(count, 0);
  std::vector<int> disordered(count, 0);
  std::vector<std::thread> readers;
  for (int i = 0; i < count; ++i) {
    readers.emplace_back([&, i] {
      std::vector<double> own;
      int expected = -1;  // the number of the next final; the first one seen sets it
      while (!stop) {
        auto entry = streams[i]->waitNext(std::chrono::milliseconds(200));
        if (!entry) {
          if (streams[i]->isFinished()) break;
          continue;
        }
        ++received[i];
        if (entry->partial()) continue;
        const double sent = static_cast<double>(entry->date().seconds()) * 1e3 + entry->date().nanos() / 1e6;
        own.push_back(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) - sent);
        ++finals[i];
        bool numbered = false;
        const int number = QString::fromStdString(entry->text()).section(QLatin1Char(' '), 0, 0).toInt(&numbered);
        if (numbered) {
          if (expected >= 0 && number != expected) ++disordered[i];
          expected = number + 1;
        }
      }
      std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), own.begin(), own.end());
    });
  }
  std::string line;
  std::getline(std::cin, line);  // the publisher is done and the last deliveries had time
  stop = true;
  for (auto& reader : readers) reader.join();
  for (auto& client : clients) {
    std::promise<void> gone;
    client->disconnect([&] { gone.set_value(); });
    gone.get_future().wait_for(std::chrono::seconds(5));
  }
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) {
    return latencies.empty() ? 0.0
                             : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(q * latencies.size()))];
  };
  long total = 0;
  int outOfOrder = 0;
  for (int i = 0; i < count; ++i) {
    total += received[i];
    outOfOrder += disordered[i];
  }
  std::printf("RESULT %d %d %ld %d %.1f %.1f\n", *std::min_element(finals.begin(), finals.end()),
              *std::max_element(finals.begin(), finals.end()), total, outOfOrder, at(0.5), at(0.99));
  std::fflush(stdout);
  return 0;
}

// ---------------------------------------------------------------- bench publisher (child process)

// Waits for "GO <seconds>" on stdin; the seconds, at least 1.
int awaitGo() {
  std::string line;
  std::getline(std::cin, line);
  return std::max(1, std::atoi(line.c_str() + std::min<std::size_t>(3, line.size())));
}

// The record a channel's transcript keeps for `message`, dated now.
QVTranscript::Entry spokenRecord(const Speaker::Message& message, const QUuid& channel) {
  auto entry = TranscriptEntry::create(TranscriptEntrySource::audio, QDateTime::currentDateTimeUtc(), message.text,
                                       channel);
  entry->setInProgress(!message.final);
  return entry->exportRecord();
}

// Serves `channelIDs` and says PORT <port>; on "GO <seconds>" speaks on every channel and says
// DONE <CPU s over the window> <messages> <finals per channel>; ends on the next line.
int runPublisher(const QStringList& channelIDs) {
  std::vector<std::string> ids;
  std::vector<TranscriptBroadcastServer::BroadcastChannel> channels;
  for (const auto& id : channelIDs) {
    ids.push_back(id.toStdString());
    channels.push_back({ids.back(), "Speech", "en_US", std::nullopt});
  }
  LoopbackPublisher publisher(std::move(channels));
  auto& strand = publisher.strand();
  auto& server = publisher.server();
  const int port = publisher.port();
  std::printf("PORT %d\n", port);
  std::fflush(stdout);
  if (port <= 0) return 1;

  std::vector<QUuid> uuids;
  for (const auto& id : channelIDs) uuids.emplace_back(id);
  auto handOff = EntryHandOff::create(strand, [&](QVTranscript::Entry record, const QUuid& channel) {
    for (std::size_t c = 0; c < uuids.size(); ++c) {
      if (uuids[c] == channel) server.broadcast(std::move(record), ids[c]);
    }
  });
  const int seconds = awaitGo();
  std::vector<int> finals;
  const double before = ownCpuSeconds();
  const int sent = speak(
      static_cast<int>(uuids.size()), std::chrono::seconds(seconds),
      [&](int c, const Speaker::Message& message) { handOff->hand(spokenRecord(message, uuids[c]), uuids[c]); },
      &finals);
  std::this_thread::sleep_for(EntryHandOff::kPartialGathering * 2);
  publisher.runOnStrand([] {});  // what was handed off has been broadcast
  const double cpu = ownCpuSeconds() - before;
  std::printf("DONE %.6f %d %d\n", cpu, sent, *std::min_element(finals.begin(), finals.end()));
  std::fflush(stdout);
  std::string stop;
  std::getline(std::cin, stop);
  return 0;
}

// The same on the plainest gRPC publisher: each message is serialised once and written to the
// channel's subscribers by the speaking thread itself. DONE also tells that thread's CPU.
int runPlainGrpcPublisher(const QStringList& channelIDs) {
  std::vector<std::string> ids;
  std::vector<QUuid> uuids;
  for (const auto& id : channelIDs) {
    ids.push_back(id.toStdString());
    uuids.emplace_back(id);
  }
  PlainGrpcPublisher publisher(ids);
  std::printf("PORT %d\n", publisher.port());
  std::fflush(stdout);
  if (publisher.port() <= 0) return 1;
  const int seconds = awaitGo();
  std::vector<int> finals;
  std::uint64_t number = 0;
  const double before = ownCpuSeconds();
  const double speakerBefore = threadCpuSeconds();
  const int sent = speak(
      static_cast<int>(uuids.size()), std::chrono::seconds(seconds),
      [&](int c, const Speaker::Message& message) {
        const auto record = spokenRecord(message, uuids[c]);
        sharing::StreamResponse response;
        auto* data = response.mutable_entry();
        record.SerializeToString(data->mutable_entry_data());
        data->set_sequence_number(++number);
        data->set_timestamp(static_cast<double>(record.date().seconds()) + record.date().nanos() / 1e9);
        publisher.send(c, ResponseStream::serialize(response));
      },
      &finals);
  const double speakerCpu = threadCpuSeconds() - speakerBefore;
  const double cpu = ownCpuSeconds() - before;
  std::printf("DONE %.6f %d %d %.6f\n", cpu, sent, *std::min_element(finals.begin(), finals.end()), speakerCpu);
  std::fflush(stdout);
  std::string stop;
  std::getline(std::cin, stop);
  return 0;
}

// ---------------------------------------------------------------- the bench

struct Run {
  double cpu = 0;  // s over the window
  int sent = 0;
  int finalsPerChannel = 0;
  int finalsMin = 0, finalsMax = 0, disordered = 0;
  long delivered = 0;
  double p50 = 0, p99 = 0;
  double speakerCpu = -1;  // s, the speaking thread alone, where a publisher tells it
  std::string problem;
};

// Reads `process`'s output until a line starting with `word` came; that line, or empty.
QByteArray awaitLine(QProcess& process, const char* word, std::chrono::seconds bound, QByteArray& output) {
  const auto deadline = Clock::now() + bound;
  for (;;) {
    const auto at = output.indexOf(word);
    if (at >= 0 && output.indexOf('\n', at) > at) return output.mid(at, output.indexOf('\n', at) - at);
    if (Clock::now() >= deadline || process.state() == QProcess::NotRunning) return {};
    process.waitForReadyRead(500);
    output += process.readAllStandardOutput();
  }
}

// The subscriber process, connected to every channel; empty problem once READY.
std::string startSubscribers(QProcess& child, const char* program, int port, const QStringList& channels,
                             int perChannel) {
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QString::fromLocal8Bit(program), {QStringLiteral("--subscribers"), QString::number(port),
                                               channels.join(QLatin1Char(',')), QString::number(perChannel)});
  QByteArray output;
  if (awaitLine(child, "READY", std::chrono::seconds(120), output).isEmpty()) {
    child.kill();
    child.waitForFinished();
    return "subscribers did not connect: " + output.toStdString();
  }
  return {};
}

void finishSubscribers(QProcess& child, Run& run) {
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the last deliveries
  child.write("STOP\n");
  child.closeWriteChannel();
  QByteArray output;
  const auto line = awaitLine(child, "RESULT", std::chrono::seconds(60), output);
  child.waitForFinished(30000);
  if (std::sscanf(line.constData(), "RESULT %d %d %ld %d %lf %lf", &run.finalsMin, &run.finalsMax, &run.delivered,
                  &run.disordered, &run.p50, &run.p99) != 6) {
    run.problem = "no result from the subscribers: " + output.toStdString();
  }
}

QStringList newChannelIDs(int count) {
  QStringList ids;
  for (int c = 0; c < count; ++c) ids.append(UuidRawValue::toText(QUuid::createUuid()));
  return ids;
}

// This program as a publisher of its own (`mode`: --publisher or --plain-grpc).
Run runChildPublisher(const char* mode, const char* program, int channels, int perChannel, std::chrono::seconds span) {
  Run run;
  const auto ids = newChannelIDs(channels);
  QProcess publisher;
  publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  publisher.start(QString::fromLocal8Bit(program), {QString::fromLatin1(mode), ids.join(QLatin1Char(','))});
  QByteArray output;
  int port = 0;
  if (std::sscanf(awaitLine(publisher, "PORT", std::chrono::seconds(30), output).constData(), "PORT %d", &port) != 1 ||
      port <= 0) {
    run.problem = "publisher did not start: " + output.toStdString();
    publisher.kill();
    publisher.waitForFinished();
    return run;
  }
  QProcess subscribers;
  if (perChannel > 0) run.problem = startSubscribers(subscribers, program, port, ids, perChannel);
  if (run.problem.empty()) {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // greetings settle
    publisher.write(QStringLiteral("GO %1\n").arg(span.count()).toLatin1());
    const auto done = awaitLine(publisher, "DONE", span + std::chrono::seconds(60), output);
    if (std::sscanf(done.constData(), "DONE %lf %d %d %lf", &run.cpu, &run.sent, &run.finalsPerChannel,
                    &run.speakerCpu) < 3) {
      run.problem = "publisher did not finish: " + output.toStdString();
    }
    if (perChannel > 0) finishSubscribers(subscribers, run);
  }
  publisher.write("STOP\n");
  publisher.closeWriteChannel();
  if (!publisher.waitForFinished(30000)) publisher.kill();
  return run;
}

Run runBenchPublisher(const char* program, int channels, int perChannel, std::chrono::seconds span) {
  return runChildPublisher("--publisher", program, channels, perChannel, span);
}

Run runPlainGrpc(const char* program, int channels, int perChannel, std::chrono::seconds span) {
  return runChildPublisher("--plain-grpc", program, channels, perChannel, span);
}

// The application sharing `channels` channels, fed through its local API.
Run runApplication(const char* program, int channels, int perChannel, std::chrono::seconds span) {
  Run run;
  TemporaryHome home;
  const auto sharingPort = freePort<QTcpServer>();
  const auto apiPort = freePort<QTcpServer>();
  const auto ids = newChannelIDs(channels);
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Sharing"));
    for (int c = 0; c < channels; ++c) {
      CommunicationChannel channel{QUuid(ids[c])};
      channel.name = QStringLiteral("Speaker %1").arg(c);
      LocalAudioSource source;
      source.shareOnNetwork = true;
      channel.source = source;
      configuration.add(channel);
    }
    writer.setConfiguration(configuration);
    NetworkSettings network;
    network.enabled = true;
    network.broadcastName = QStringLiteral("Bench");
    network.port = sharingPort;
    writer.setNetworkSettings(network);
    writer.setApiPort(apiPort);
    writer.setApiEnabled(true);
  });
  auto environment = home.environment();
  environment.remove(QStringLiteral("QUORVEL_LOG_DEBUG"));  // as people run it
  RunningApp app(environment);
  if (!app.launched() || !apiAnswers(apiPort)) {
    run.problem = "application did not start: " + app.output();
    return run;
  }
  // Its sharing server takes the configuration shortly after launch.
  ActorRuntime runtime(1);
  const bool serving = waitUntil(
      [&] {
        std::promise<int> reply;
        SharingCalls::getAvailableChannels(runtime, QStringLiteral("127.0.0.1"), sharingPort,
                                           [&reply](tl::expected<sharing::DiscoveryResponse, ClientError> result) {
                                             reply.set_value(result ? result->channels_size() : 0);
                                           });
        return reply.get_future().get() == channels;
      },
      std::chrono::seconds(30));
  if (!serving) {
    run.problem = "application did not share its channels: " + app.output();
    app.terminate();
    return run;
  }
  QProcess subscribers;
  if (perChannel > 0) run.problem = startSubscribers(subscribers, program, sharingPort, ids, perChannel);
  if (run.problem.empty()) {
    std::this_thread::sleep_for(std::chrono::seconds(2));  // launch and greetings settle
    const auto before = cpuSeconds(app.pid());
    std::vector<int> finals;
    bool refused = false;
    run.sent = speak(
        channels, span,
        [&](int c, const Speaker::Message& message) {
          // Typed text is final: every slot is posted, so the messages come as often as speech's.
          const QByteArray body = R"({"text":")" + message.text.toUtf8() + R"("})";
          if (!apiRequest(apiPort, "POST", "/api/v1/channels/" + ids[c].toUtf8() + "/send", body)
                   .startsWith("HTTP/1.1 200")) {
            refused = true;
          }
        },
        &finals);
    const auto after = cpuSeconds(app.pid());
    run.finalsPerChannel = run.sent / channels;
    if (before && after) run.cpu = *after - *before;
    if (refused) run.problem = "the application refused a post";
    if (perChannel > 0) finishSubscribers(subscribers, run);
  }
  if (!app.terminate()) run.problem = "application did not end cleanly: " + app.output().substr(0, 2000);
  return run;
}

// The machine's own floor for the same traffic, without gRPC: one thread speaks on the same
// schedule and sends each message as a frame of kFloorFrame bytes on a loopback TCP connection
// (TCP_NODELAY, as gRPC's) to each of the channel's subscribers, then reads whatever answers
// came in one look; another thread is every subscriber and answers each frame with 26 bytes,
// as an HTTP/2 window update is. Its CPU is the speaking (calling) thread's own
// (CLOCK_THREAD_CPUTIME_ID).
constexpr int kFloorFrame = 256;  // an entry of speech with its framing is about this long

// An epoll set waiting for input on each of `sockets`, an event telling its index.
int pollerOver(const std::vector<int>& sockets) {
  const int poller = ::epoll_create1(EPOLL_CLOEXEC);
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u32 = static_cast<std::uint32_t>(i);
    ::epoll_ctl(poller, EPOLL_CTL_ADD, sockets[i], &event);
  }
  return poller;
}

Run runSocketFloor(const char*, int channels, int perChannel, std::chrono::seconds span) {
  Run run;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 128) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    run.problem = "no loopback listener for the socket floor";
    if (listener >= 0) ::close(listener);
    return run;
  }
  // A connection per subscription, as the subscriber process has: channel c's are [c * perChannel, (c + 1) * perChannel).
  std::vector<int> sending;
  std::vector<int> receiving;
  for (int s = 0; s < channels * perChannel; ++s) {
    const int end = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (end < 0 || ::connect(end, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) break;
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0) break;
    const int one = 1;
    ::setsockopt(end, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    receiving.push_back(end);
    sending.push_back(accepted);
  }
  ::close(listener);
  const auto closeAll = [&] {
    for (const int end : sending) ::close(end);
    for (const int end : receiving) ::close(end);
  };
  if (static_cast<int>(sending.size()) != channels * perChannel) {
    closeAll();
    run.problem = "the socket floor's connections failed";
    return run;
  }
  std::atomic<bool> done{false};
  std::atomic<long> frames{0};
  std::thread subscribers([&] {
    const int poller = pollerOver(receiving);
    std::vector<char> buffer(1 << 16);
    std::vector<long> bytes(receiving.size(), 0);
    const std::vector<char> answer(26 * 64, 0);
    while (!done.load()) {
      epoll_event events[64];
      const int ready = ::epoll_wait(poller, events, 64, 100);
      for (int k = 0; k < ready; ++k) {
        const auto i = events[k].data.u32;
        const auto got = ::recv(receiving[i], buffer.data(), buffer.size(), 0);
        if (got <= 0) continue;
        const long before = bytes[i] / kFloorFrame;
        bytes[i] += got;
        const long whole = bytes[i] / kFloorFrame - before;
        frames += whole;
        if (whole > 0) ::send(receiving[i], answer.data(), 26 * static_cast<std::size_t>(std::min(whole, 64L)), 0);
      }
    }
    ::close(poller);
  });
  const int poller = pollerOver(sending);
  std::vector<char> frame(kFloorFrame, 'x');
  std::vector<char> answers(1 << 12);
  const double before = threadCpuSeconds();
  run.sent = speak(channels, span, [&](int c, const Speaker::Message&) {
    for (int s = c * perChannel; s < (c + 1) * perChannel; ++s) {
      ::send(sending[static_cast<std::size_t>(s)], frame.data(), frame.size(), MSG_NOSIGNAL);
    }
    epoll_event events[64];
    const int ready = ::epoll_wait(poller, events, 64, 0);
    for (int k = 0; k < ready; ++k) {
      while (::recv(sending[events[k].data.u32], answers.data(), answers.size(), 0) > 0) {
      }
    }
  });
  run.cpu = threadCpuSeconds() - before;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last frames
  done = true;
  subscribers.join();
  ::close(poller);
  closeAll();
  run.delivered = frames.load();
  run.finalsPerChannel = run.sent / std::max(1, channels);
  run.finalsMin = run.finalsMax = run.finalsPerChannel;  // frames are counted, not read
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc >= 5 && std::string(argv[1]) == "--subscribers") {
    return runSubscribers(std::atoi(argv[2]), QString::fromLatin1(argv[3]).split(QLatin1Char(',')), std::atoi(argv[4]));
  }
  if (argc >= 3 && std::string(argv[1]) == "--publisher") {
    return runPublisher(QString::fromLatin1(argv[2]).split(QLatin1Char(',')));
  }
  if (argc >= 3 && std::string(argv[1]) == "--plain-grpc") {
    return runPlainGrpcPublisher(QString::fromLatin1(argv[2]).split(QLatin1Char(',')));
  }
  int seconds = 20;
  int runs = 3;
  bool withApp = true;
  std::vector<std::pair<int, int>> cases{{1, 10}, {10, 10}};
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLatin1(argv[i]);
    if (arg.startsWith(QLatin1String("--seconds="))) seconds = std::max(2, arg.mid(10).toInt());
    if (arg.startsWith(QLatin1String("--runs="))) runs = std::max(1, arg.mid(7).toInt());
    if (arg == QLatin1String("--no-app")) withApp = false;
    if (arg.startsWith(QLatin1String("--cases="))) {
      cases.clear();
      for (const auto& text : arg.mid(8).split(QLatin1Char(','))) {
        const auto parts = text.split(QLatin1Char('x'));
        cases.emplace_back(parts.size() == 2 ? parts[0].toInt() : 1, parts.back().toInt());
      }
    }
  }
  const std::chrono::seconds span(seconds);
  std::printf("Shared channels fed as speech feeds them (per channel one message per %lld ms: partials growing word "
              "by word, a final every few seconds), %d s per run, %d run(s), transcription of %s\n",
              static_cast<long long>(kSlot.count()), seconds, runs, kTranscription);
  std::printf("load average before: %s (%u cores)\n", loadAverage().c_str(), std::thread::hardware_concurrency());

  struct Figure {
    std::string problem;
    double perDelivered = 0;  // median us
    double low = 0, high = 0;
    Run withSubscribers;      // the median run
    double baselineCpu = 0;   // s, its run without subscribers
    double speakerPerDelivered = -1;  // us, the same for the speaking thread alone (median run)
    bool complete = true;
    int disordered = 0;
  };
  auto measure = [&](auto runOnce, int channels, int perChannel) {
    Figure figure;
    std::vector<std::pair<double, std::pair<Run, Run>>> all;
    for (int r = 0; r < runs; ++r) {
      Run without = runOnce(argv[0], channels, 0, span);
      Run with = runOnce(argv[0], channels, perChannel, span);
      if (!without.problem.empty() || !with.problem.empty()) {
        figure.problem = with.problem.empty() ? without.problem : with.problem;
        return figure;
      }
      figure.complete = figure.complete && with.finalsMin == with.finalsPerChannel &&
                        with.finalsMax == with.finalsPerChannel;
      figure.disordered += with.disordered;
      const double perDelivered = (with.cpu - without.cpu) / std::max(1L, with.delivered) * 1e6;
      all.push_back({perDelivered, {with, without}});
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto& middle = all[all.size() / 2];
    figure.perDelivered = middle.first;
    figure.withSubscribers = middle.second.first;
    figure.baselineCpu = middle.second.second.cpu;
    if (middle.second.first.speakerCpu >= 0 && middle.second.second.speakerCpu >= 0) {
      figure.speakerPerDelivered = (middle.second.first.speakerCpu - middle.second.second.speakerCpu) /
                                   std::max(1L, middle.second.first.delivered) * 1e6;
    }
    figure.low = all.front().first;
    figure.high = all.back().first;
    return figure;
  };

  // Each publisher's figure as a multiple of `base`'s; none when a short run could not tell
  // `base` from its baseline.
  auto printRatios = [](const std::string& name, const auto& figures, const char* base, double basePerDelivered) {
    if (basePerDelivered <= 0) return;
    for (const auto& [who, f] : figures) {
      if (f.problem.empty()) {
        std::printf("%-22s %s / %s: %.2fx\n", name.c_str(), who.c_str(), base, f.perDelivered / basePerDelivered);
      }
    }
  };

  std::printf("\n%-22s %-12s %6s %9s %13s %13s %9s %13s %6s %12s %7s %7s\n", "case", "publisher", "sent", "delivered",
              "CPU with (s)", "without (s)", "us/deliv", "range", "bound", "finals", "p50 ms", "p99 ms");
  bool allWithin = true;
  for (const auto& [channels, perChannel] : cases) {
    const std::string name = std::to_string(channels) + " x " + std::to_string(perChannel) + " subscribers";
    std::vector<std::pair<std::string, Figure>> figures;
    figures.emplace_back("bench", measure(runBenchPublisher, channels, perChannel));
    if (withApp) figures.emplace_back("application", measure(runApplication, channels, perChannel));
    for (const auto& [who, f] : figures) {
      if (!f.problem.empty()) {
        std::printf("%-22s %-12s %s\n", name.c_str(), who.c_str(), f.problem.c_str());
        allWithin = false;
        continue;
      }
      const auto& r = f.withSubscribers;
      char range[32];
      std::snprintf(range, sizeof range, "%.1f-%.1f", f.low, f.high);
      char finals[48];
      std::snprintf(finals, sizeof finals, "%s%s %d", f.complete ? "all" : "MISSING",
                    f.disordered == 0 ? ",ordered" : ",DISORDERED", r.finalsPerChannel);
      const bool within = f.perDelivered <= kBound;
      allWithin = allWithin && within && f.complete && f.disordered == 0;
      std::printf("%-22s %-12s %6d %9ld %13.3f %13.3f %9.1f %13s %6s %12s %7.1f %7.1f\n", name.c_str(), who.c_str(),
                  r.sent, r.delivered, r.cpu, f.baselineCpu, f.perDelivered, range,
                  within ? "<=40" : ">40 !", finals, r.p50, r.p99);
    }
    const auto floor = measure(runSocketFloor, channels, perChannel);
    if (!floor.problem.empty()) {
      std::printf("%-22s %-12s %s\n", name.c_str(), "socket floor", floor.problem.c_str());
    } else {
      std::printf("%-22s %-12s %6d %9ld %13.3f %13.3f %9.1f %7.1f-%-5.1f (no gRPC: the kernel's part)\n", name.c_str(),
                  "socket floor", floor.withSubscribers.sent, floor.withSubscribers.delivered,
                  floor.withSubscribers.cpu, floor.baselineCpu, floor.perDelivered, floor.low, floor.high);
      printRatios(name, figures, "socket floor", floor.perDelivered);
    }
    const auto plain = measure(runPlainGrpc, channels, perChannel);
    if (!plain.problem.empty()) {
      std::printf("%-22s %-12s %s\n", name.c_str(), "plain gRPC", plain.problem.c_str());
    } else {
      std::printf("%-22s %-12s %6d %9ld %13.3f %13.3f %9.1f %7.1f-%-5.1f (the textbook gRPC server; its writes alone: "
                  "%.1f)\n",
                  name.c_str(), "plain gRPC", plain.withSubscribers.sent, plain.withSubscribers.delivered,
                  plain.withSubscribers.cpu, plain.baselineCpu, plain.perDelivered, plain.low, plain.high,
                  plain.speakerPerDelivered);
      printRatios(name, figures, "plain gRPC", plain.perDelivered);
    }
    if (figures.size() == 2 && figures[0].second.problem.empty() && figures[1].second.problem.empty()) {
      const double a = figures[0].second.perDelivered;
      const double b = figures[1].second.perDelivered;
      const double ratio = std::max(a, b) / std::max(1e-9, std::min(a, b));
      const bool agree = ratio <= kAgreement;
      allWithin = allWithin && agree;
      std::printf("%-22s application / bench publisher: %.2fx (%s %.1fx)\n", name.c_str(), b / std::max(1e-9, a),
                  agree ? "agree within" : "DISAGREE beyond", kAgreement);
    }
  }
  std::printf("\nload average after: %s\n", loadAverage().c_str());
  std::printf("us/deliv: (publisher CPU with subscribers - the same publisher without subscribers, same run) / "
              "messages all subscribers received; bound %.0f us. CPU: the whole publisher process over the speaking "
              "window (bench: getrusage; application: its CPU clock). Finals: every subscriber got "
              "every final of its channel, in order.\n",
              kBound);
  std::printf("%s\n", allWithin ? "WITHIN BOUND" : "OUTSIDE BOUND");
  return 0;
}
