// Shared channels fanned out over loopback (one channel to 0, 10 and 100 subscribers; 10
// channels of 10 subscribers, the most the product allows): the publisher's
// CPU, each subscriber's delivery latency of final entries (p50/p99) and completeness.
//
// How each number is taken (printed with the report too):
// - Speech: the words of the LibriVox recordings' transcription (pocketsphinx-testdata)
//   replayed as a recogniser delivers them: each utterance grows word by word as partial
//   results, then ends with its final result; 900 messages a second for 8 seconds, paced by
//   the steady clock on the main thread (the producer). Every message is a new
//   TranscriptEntry whose record is taken on the main thread and handed to the sharing
//   server's strand through an EntryHandOff, as the application's sharing service does.
// - Producer: the simulated speech channel is not sharing work. Its CPU is the main thread's
//   own CPU clock (pthread_getcpuclockid) over the sending window, less the time spent inside
//   EntryHandOff::hand: handing over belongs to the publisher. The hand-over is timed on the
//   thread's CPU clock around each call. Its wall time would also count the moments the
//   thread waits for a core after waking the strand, CPU the strand's own threads already
//   account for (three times the hand-over's CPU when measured). Each reading is a system
//   call of under a microsecond, about one of which falls inside the timed span: that error
//   counts against the publisher.
// - Publisher: this process, a TranscriptBroadcastServer on 127.0.0.1 with one channel (its
//   per-channel limit raised to 100 for the 100-subscriber case). Publisher CPU =
//   getrusage(SELF) over the sending window less the producer's CPU: gRPC's threads, the
//   strand's threads and the hand-over. "Per delivered message" divides it by the messages
//   the subscribers received. The baseline is the same loop without a server, in the same
//   run; "x base" compares the whole process's CPU per message with it.
// - Subscribers: a child process (this program with --subscribers), each a
//   TranscriptBroadcastClient on its own connection. Latency = arrival - the entry's date
//   (set when it was sent; wall clock, one machine; millisecond resolution).
// - The machine is shared: /proc/loadavg is printed before and after, and each case runs three
//   times (--runs N), the runs of all cases taking turns; a case is reported by its median run,
//   with the range of all its runs.
#include "CommonHelpers/ActorRuntime.h"
#include "NetworkBroadcast/TranscriptBroadcastClient.h"
#include "NetworkBroadcast/EntryHandOff.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"
#include "Transcript/TranscriptEntry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <boost/asio/post.hpp>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quorvel;
using Clock = std::chrono::steady_clock;

constexpr int kMessagesPerSecond = 900;
constexpr int kSeconds = 8;
const char* kTranscription = "/usr/share/pocketsphinx/test/data/librivox/transcription";

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread.
double threadCpuSeconds() {
  clockid_t clock{};
  timespec now{};
  if (pthread_getcpuclockid(pthread_self(), &clock) != 0 || clock_gettime(clock, &now) != 0) return 0.0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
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

// ---------------------------------------------------------------- subscribers (child process)

int runSubscribers(int port, const QStringList& channelIDs, int perChannel) {
  ActorRuntime runtime(2);
  std::vector<std::shared_ptr<TranscriptBroadcastClient>> clients;
  std::vector<std::shared_ptr<TranscriptBroadcastClient::EntryStream>> streams;
  const int count = perChannel * static_cast<int>(channelIDs.size());
  for (int i = 0; i < count; ++i) {
    const QString& channelID = channelIDs[i % channelIDs.size()];
    NetworkChannelSource source(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"),
                                                                       static_cast<std::uint16_t>(port)});
    source.channelID = channelID;
    auto client = TranscriptBroadcastClient::create(
        runtime, {source, QStringLiteral("bench"), QStringLiteral("subscriber-%1").arg(i)});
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
  std::vector<std::thread> readers;
  for (int i = 0; i < count; ++i) {
    readers.emplace_back([&, i] {
      std::vector<double> own;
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
      }
      std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), own.begin(), own.end());
    });
  }
  std::string line;
  std::getline(std::cin, line);  // the publisher is done and has waited for the last deliveries
  stop = true;
  for (auto& reader : readers) reader.join();
  for (auto& client : clients) {
    std::promise<void> gone;
    client->disconnect([&] { gone.set_value(); });
    gone.get_future().wait_for(std::chrono::seconds(5));
  }
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) {
    return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(q * latencies.size()))];
  };
  long total = 0;
  for (int r : received) total += r;
  std::printf("RESULT %d %d %ld %.1f %.1f %.1f\n", *std::min_element(finals.begin(), finals.end()),
              *std::max_element(finals.begin(), finals.end()), total, at(0.5), at(0.99),
              latencies.empty() ? 0.0 : latencies.back());
  std::fflush(stdout);
  return 0;
}

// ---------------------------------------------------------------- publisher

struct CaseResult {
  int channels = 1;
  int subscribers = 0;  // per channel
  bool shared = false;
  int sent = 0;
  int finalsSent = 0;        // on all channels
  int finalsPerChannel = 0;  // what each subscriber must receive
  double cpu = 0;       // s, the whole process
  double producer = 0;  // s, the main thread's CPU less the hand-over
  double wall = 0;  // s
  int finalsMin = 0;
  int finalsMax = 0;
  long delivered = 0;
  double p50 = 0, p99 = 0, max = 0;
  std::string problem;
};

CaseResult runCase(const char* program, bool shared, int subscribers, int channelCount = 1) {
  CaseResult result;
  result.shared = shared;
  result.subscribers = subscribers;
  result.channels = channelCount;
  ActorRuntime runtime(2);
  auto strand = runtime.makeStrand();
  std::vector<std::string> channelIDs;
  QStringList channelTexts;
  for (int c = 0; c < channelCount; ++c) {
    channelIDs.push_back(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
    channelTexts.append(QString::fromStdString(channelIDs.back()));
  }
  std::shared_ptr<TranscriptBroadcastServer> server;
  int port = 0;
  if (shared) {
    std::promise<int> started;
    boost::asio::post(strand, [&] {
      TranscriptBroadcastServer::Configuration configuration;
      configuration.host = "127.0.0.1";
      configuration.machineID = "BENCH";
      configuration.machineName = "Bench";
      configuration.maxConsumersPerChannel = 100;
      configuration.maxTotalConsumers = std::max(100, subscribers * channelCount);
      server = TranscriptBroadcastServer::create(strand, configuration);
      std::vector<TranscriptBroadcastServer::BroadcastChannel> channels;
      for (const auto& id : channelIDs) channels.push_back({id, "Speech", "en_US", std::nullopt});
      server->setChannels(channels);
      const auto bound = server->start();
      started.set_value(bound ? *bound : -1);
    });
    port = started.get_future().get();
    if (port <= 0) {
      result.problem = "server did not start";
      return result;
    }
  }

  QProcess child;
  if (subscribers > 0) {
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(program), {QStringLiteral("--subscribers"), QString::number(port),
                                                 channelTexts.join(QLatin1Char(',')), QString::number(subscribers)});
    QByteArray output;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!output.contains("READY") && !output.contains("FAILED") && Clock::now() < deadline) {
      child.waitForReadyRead(1000);
      output += child.readAllStandardOutput();
    }
    if (!output.contains("READY")) {
      result.problem = "subscribers did not connect: " + output.toStdString();
      child.kill();
      child.waitForFinished();
      return result;
    }
  }

  std::shared_ptr<EntryHandOff> handOff;
  if (server) {
    handOff = EntryHandOff::create(strand, [&server, &channelIDs, &channelTexts](QVTranscript::Entry record,
                                                                                  const QUuid& channel) {
      for (qsizetype c = 0; c < channelTexts.size(); ++c) {
        if (QUuid(channelTexts[c]) == channel) server->broadcast(std::move(record), channelIDs[c]);
      }
    });
  }
  const auto words = utterances();
  const auto spacing = std::chrono::nanoseconds(1'000'000'000 / kMessagesPerSecond);
  const int total = kMessagesPerSecond * kSeconds;
  // Every channel speaks the same sequence, the messages taking turns among the channels.
  std::vector<std::size_t> utterances(channelCount, 0);
  std::vector<int> wordsSaid(channelCount, 0);
  std::vector<int> finalsOn(channelCount, 0);
  std::vector<QUuid> channelUuids;
  for (const auto& text : channelTexts) channelUuids.emplace_back(text);
  double handing = 0;  // CPU s the main thread spent inside the hand-over
  const double cpuStart = cpuSeconds();
  const double threadStart = threadCpuSeconds();
  const auto start = Clock::now();
  for (int i = 0; i < total; ++i) {
    std::this_thread::sleep_until(start + spacing * i);
    const int c = i % channelCount;
    const QUuid& channelUuid = channelUuids[c];
    std::size_t& utterance = utterances[c];
    int& word = wordsSaid[c];
    const auto& current = words[utterance % words.size()];
    const bool final = word >= current.size();
    QString text = current.mid(0, final ? current.size() : word + 1).join(QLatin1Char(' '));
    if (final) text = QString::number(finalsOn[c]++) + QLatin1Char(' ') + text;  // each final unique
    auto entry = TranscriptEntry::create(TranscriptEntrySource::audio, QDateTime::currentDateTimeUtc(), text,
                                         channelUuid);
    entry->setInProgress(!final);
    auto record = entry->exportRecord();
    if (handOff) {
      const double before = threadCpuSeconds();
      handOff->hand(std::move(record), channelUuid);
      handing += threadCpuSeconds() - before;
    }
    ++result.sent;
    if (final) {
      ++result.finalsSent;
      ++utterance;
      word = 0;
    } else {
      ++word;
    }
  }
  result.finalsPerChannel = *std::min_element(finalsOn.begin(), finalsOn.end());
  if (result.finalsPerChannel != *std::max_element(finalsOn.begin(), finalsOn.end())) result.problem = "uneven channels";
  // Everything handed over has reached the server once this runs.
  std::this_thread::sleep_for(EntryHandOff::kPartialGathering * 2);
  std::promise<void> drained;
  boost::asio::post(strand, [&] { drained.set_value(); });
  drained.get_future().wait();
  result.wall = std::chrono::duration<double>(Clock::now() - start).count();
  result.cpu = cpuSeconds() - cpuStart;
  result.producer = threadCpuSeconds() - threadStart - handing;

  if (subscribers > 0) {
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the last deliveries
    child.write("STOP\n");
    child.closeWriteChannel();
    QByteArray output;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!output.contains("RESULT") && Clock::now() < deadline) {
      child.waitForReadyRead(1000);
      output += child.readAllStandardOutput();
    }
    child.waitForFinished(30000);
    const auto line = output.mid(output.indexOf("RESULT"));
    if (std::sscanf(line.constData(), "RESULT %d %d %ld %lf %lf %lf", &result.finalsMin, &result.finalsMax,
                    &result.delivered, &result.p50, &result.p99, &result.max) != 6) {
      result.problem = "no result from the subscribers: " + output.toStdString();
    }
  }
  if (server) {
    std::promise<void> stopped;
    boost::asio::post(strand, [&] {
      server->stop();
      server.reset();
      stopped.set_value();
    });
    stopped.get_future().wait();
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc >= 5 && std::string(argv[1]) == "--subscribers") {
    return runSubscribers(std::atoi(argv[2]), QString::fromLatin1(argv[3]).split(QLatin1Char(',')), std::atoi(argv[4]));
  }
  std::printf("Shared channel fan-out on loopback: %d messages/s for %d s (partials growing word by word, then the "
              "final), transcription of %s\n",
              kMessagesPerSecond, kSeconds, kTranscription);
  std::printf("load average before: %s (%u cores)\n", loadAverage().c_str(), std::thread::hardware_concurrency());

  // Cases may be given (for profiling one): "S" is S subscribers on one channel, "CxS" C channels
  // with S subscribers each. By default 0 and 10 on one channel, 10 channels of 10 (the most
  // the product allows), and 100 on one channel. "--runs N" runs each case N times (default 3).
  std::vector<std::pair<int, int>> cases;  // channels, subscribers per channel
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const QString text = QString::fromLatin1(argv[i]);
    if (text == QLatin1String("--runs") && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
      continue;
    }
    const auto parts = text.split(QLatin1Char('x'));
    cases.emplace_back(parts.size() == 2 ? parts[0].toInt() : 1, parts.back().toInt());
  }
  if (cases.empty()) cases = {{1, 0}, {1, 10}, {10, 10}, {1, 100}};
  cases.insert(cases.begin(), {0, 0});  // the baseline, without a server

  // A shared machine's speed drifts between runs: the runs of the cases take turns, and each
  // case is reported by its median run.
  std::vector<std::vector<CaseResult>> runsOf(cases.size());
  for (int run = 0; run < runs; ++run) {
    for (std::size_t c = 0; c < cases.size(); ++c) {
      const auto [channels, subscribers] = cases[c];
      runsOf[c].push_back(channels == 0 ? runCase(argv[0], false, 0)
                                        : runCase(argv[0], true, subscribers, std::max(1, channels)));
    }
  }
  auto publisherCpu = [](const CaseResult& r) { return std::max(0.0, r.cpu - r.producer); };
  auto perDeliveredOf = [&](const CaseResult& r) {
    return r.delivered > 0 ? publisherCpu(r) / static_cast<double>(r.delivered) * 1e6 : publisherCpu(r) / std::max(1, r.sent) * 1e6;
  };
  auto median = [&](std::vector<CaseResult> all) {
    std::sort(all.begin(), all.end(), [&](const auto& a, const auto& b) { return perDeliveredOf(a) < perDeliveredOf(b); });
    return all[all.size() / 2];
  };
  std::vector<CaseResult> baselineRuns = runsOf.front();
  std::sort(baselineRuns.begin(), baselineRuns.end(),
            [](const auto& a, const auto& b) { return a.cpu / std::max(1, a.sent) < b.cpu / std::max(1, b.sent); });
  const CaseResult& baseline = baselineRuns[baselineRuns.size() / 2];
  const double baselinePerMessage = baseline.cpu / std::max(1, baseline.sent);

  std::printf("\n%d run(s) per case, taking turns; each line is the case's median run (by publisher us/delivered); "
              "\"range\" spans all its runs, \"complete\" and \"worst p99\" hold for all of them\n", runs);
  std::printf("\n%-30s %5s %6s %9s %9s %11s %13s %10s %9s %7s %13s %7s %7s %9s\n", "case", "sent", "finals",
              "delivered", "producer", "publisher", "range", "publisher", "publisher", "x base", "complete", "p50",
              "p99", "worst p99");
  std::printf("%-30s %5s %6s %9s %9s %11s %13s %10s %9s %7s %13s %7s %7s %9s\n", "", "", "", "", "us/msg",
              "us/delivered", "us/delivered", "us/msg", "%core", "", "", "ms", "ms", "ms");
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const auto& all = runsOf[c];
    const CaseResult r = c == 0 ? baseline : median(all);
    const std::string name = !r.shared          ? "baseline (no server)"
                             : r.channels == 1 ? "shared, " + std::to_string(r.subscribers) + " subscribers"
                                               : std::to_string(r.channels) + " channels x " +
                                                     std::to_string(r.subscribers) + " subscribers";
    std::string problem;
    for (const auto& run : all) {
      if (!run.problem.empty()) problem = run.problem;
    }
    if (!problem.empty()) {
      std::printf("%-30s %s\n", name.c_str(), problem.c_str());
      continue;
    }
    const double sent = std::max(1, r.sent);
    const double publisher = publisherCpu(r);
    char perDelivered[32] = "-";
    char range[32] = "-";
    if (r.delivered > 0) {
      std::snprintf(perDelivered, sizeof perDelivered, "%.1f", perDeliveredOf(r));
      double low = perDeliveredOf(all.front());
      double high = low;
      for (const auto& run : all) {
        low = std::min(low, perDeliveredOf(run));
        high = std::max(high, perDeliveredOf(run));
      }
      std::snprintf(range, sizeof range, "%.1f-%.1f", low, high);
    }
    char complete[32] = "-";
    double worstP99 = 0;
    if (r.subscribers > 0) {
      bool allComplete = true;
      int fewest = r.finalsPerChannel;
      for (const auto& run : all) {
        allComplete = allComplete && run.finalsMin == run.finalsPerChannel && run.finalsMax == run.finalsPerChannel;
        fewest = std::min(fewest, run.finalsMin);
        worstP99 = std::max(worstP99, run.p99);
      }
      std::snprintf(complete, sizeof complete, "%s %d/%d", allComplete ? "yes" : "NO", fewest, r.finalsPerChannel);
    }
    std::printf("%-30s %5d %6d %9ld %9.1f %11s %13s %10.1f %9.1f %7.2f %13s %7.1f %7.1f %9.1f\n", name.c_str(), r.sent,
                r.finalsSent, r.delivered, r.producer / sent * 1e6, perDelivered, range, publisher / sent * 1e6,
                publisher / r.wall * 100.0, r.cpu / sent / baselinePerMessage, complete, r.p50, r.p99, worstP99);
  }
  std::printf("\nload average after: %s\n", loadAverage().c_str());
  std::printf("producer: the simulated speech channel (main thread CPU clock, hand-over excluded), not sharing "
              "work; publisher: the process's CPU less the producer's, per delivered message (everything all "
              "subscribers received: finals plus the partials the 5-per-second limit lets through), per message sent "
              "and as %% of one core over the sending window; x base: the whole process's CPU per message against the "
              "baseline.\n");
  return 0;
}
