// What a write through the local API costs as the configuration grows: the built application
// (API on, in a home of its own) takes 1,000 channel creates and then 1,000 deletes, one after
// another, while a second client keeps asking GET /api/v1/channels. Run first on an empty
// configuration (the baseline) and then, in the same process, on one of 1,000 channels and
// groups imported and made active through the API beforehand (not counted).
//
//   bench_configuration_writes [items, default 1000] [writes, default 1000]
//
// Prints the application's CPU per write and the 99th percentile of the concurrent reads'
// latency for both, and their ratios against the bound: a write should cost what it changes,
// so the full configuration may cost at most 3 times the empty one on either figure.

#include "../support/APIBenchHome.h"
#include "../support/ProcessFigures.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using quorvel::bench::APIBenchHome;
using quorvel::bench::cpuSeconds;
using quorvel::bench::loadAverage;
using quorvel::bench::unusedPort;
namespace asio = boost::asio;
using asio::ip::tcp;
constexpr double kBound = 3.0;

// One keep-alive connection asking one request at a time.
class Client {
 public:
  // A failed connect is recorded, not thrown, and the client does not try again: a caller that
  // wants another attempt makes a new Client.
  explicit Client(std::uint16_t port) : socket_(io_) {
    boost::system::error_code ec;
    socket_.connect({asio::ip::address_v4::loopback(), port}, ec);
    connected_ = !ec;
  }
  bool connected() const { return connected_; }

  // Status and body; status 0 when the connection failed.
  std::pair<int, std::string> ask(const std::string& method, const std::string& path, const std::string& body = {}) {
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!body.empty()) request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    // The blank line ends the headers and is sent even without a body.
    request += "\r\n" + body;
    boost::system::error_code ec;
    asio::write(socket_, asio::buffer(request), ec);
    if (ec) return {0, {}};
    // read_until may take in more than the headers. The count it returns ends just after the blank
    // line, and whatever follows stays in buffer_ as the start of the body.
    const std::size_t headerBytes = asio::read_until(socket_, buffer_, "\r\n\r\n", ec);
    if (ec) return {0, {}};
    std::string headers(asio::buffers_begin(buffer_.data()), asio::buffers_begin(buffer_.data()) + headerBytes);
    buffer_.consume(headerBytes);
    // The status begins after the nine characters of "HTTP/1.1 ", and atoi stops at the space
    // behind it: "HTTP/1.1 201 Created" gives 201.
    const int status = headers.size() > 12 ? std::atoi(headers.c_str() + 9) : 0;
    std::size_t length = 0;
    std::smatch match;
    if (std::regex_search(headers, match, std::regex("[Cc]ontent-[Ll]ength:\\s*(\\d+)"))) length = std::stoul(match[1]);
    // Only the missing part is read: with a length of 500 and 120 bytes already buffered, 380
    // more. Asking for all 500 would block waiting for bytes that never come.
    if (buffer_.size() < length) asio::read(socket_, buffer_, asio::transfer_exactly(length - buffer_.size()), ec);
    if (ec) return {0, {}};
    std::string answer(asio::buffers_begin(buffer_.data()), asio::buffers_begin(buffer_.data()) + length);
    // Leaves the buffer at the start of the next answer, which the next call on this connection
    // relies on.
    buffer_.consume(length);
    return {status, answer};
  }

 private:
  asio::io_context io_;
  tcp::socket socket_;
  asio::streambuf buffer_;
  bool connected_ = false;
};

// The first "id" whose value is a plain string. An id written as an object, as configurationOf()
// writes them, does not match.
std::optional<std::string> idOf(const std::string& body) {
  std::smatch match;
  if (!std::regex_search(body, match, std::regex("\"id\"\\s*:\\s*\"([^\"]+)\""))) return std::nullopt;
  return match[1].str();
}

struct Figures {
  double cpuPerWriteMs = 0;
  double readP99Ms = 0;
  double wallSeconds = 0;
  // Creates and deletes together; a create that failed gets no delete, so it counts once.
  int failed = 0;
};

// `writes` creates then as many deletes of what was created, with GET /channels asked alongside.
std::optional<Figures> measure(std::uint16_t port, qint64 pid, int writes) {
  // Checked before the reader thread exists, since leaving the function with an unjoined thread
  // would terminate the program.
  Client writer(port);
  if (!writer.connected()) return std::nullopt;
  std::atomic<bool> done{false};
  // Filled by the reader thread alone and looked at here only after join(), so it needs no lock.
  std::vector<double> latencies;
  std::thread reader([&] {
    Client client(port);
    // The flag is looked at between requests, so a read under way when the writes end is still
    // finished and counted.
    while (!done) {
      const auto start = std::chrono::steady_clock::now();
      // Also covers a connection that never opened: ask() then returns status 0 and the loop ends
      // with no latencies.
      if (client.ask("GET", "/api/v1/channels").first != 200) break;
      latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  });
  Figures figures;
  const double cpuBefore = cpuSeconds(pid).value_or(0.0);
  const auto wallBefore = std::chrono::steady_clock::now();
  std::vector<std::string> ids;
  for (int i = 0; i < writes; ++i) {
    const auto [status, body] = writer.ask("POST", "/api/v1/channels", "{\"name\":\"Bench " + std::to_string(i) + "\"}");
    const auto id = idOf(body);
    // Integer division accepts the statuses 200 to 299. An answer without an id counts as failed
    // too, because the channel could not be deleted later.
    if (status / 100 != 2 || !id) {
      ++figures.failed;
      continue;
    }
    ids.push_back(*id);
  }
  for (const auto& id : ids) {
    if (writer.ask("DELETE", "/api/v1/channels/" + id).first / 100 != 2) ++figures.failed;
  }
  figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  // Taken before the reader is told to stop, so the figure covers the same span as the wall time.
  // It is the whole process's CPU, the concurrent reads included, spread over creates and deletes:
  // 4 s over 1000 of each is 4000 ms / 2000 = 2 ms.
  figures.cpuPerWriteMs = (cpuSeconds(pid).value_or(0.0) - cpuBefore) * 1000.0 / (2.0 * writes);
  done = true;
  reader.join();
  if (latencies.empty()) return std::nullopt;
  std::sort(latencies.begin(), latencies.end());
  // With 200 sorted latencies the index is 198, the second largest; with fewer than 100 it is the
  // largest.
  figures.readP99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
  return figures;
}

// A configuration document of `items` items as a file the user would import: every tenth a
// group of the nine channels before it.
std::string configurationOf(int items) {
  // The id follows from the index alone, so a group can name its members without a lookup. Item 0
  // gets 00000001-0000-4000-8000-000000000001, item 9 ends in a.
  const auto idOfItem = [](int i) {
    char id[40];
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", i + 1, i + 1);
    return std::string(id);
  };
  std::string document = R"({"name":"Bench","channels":[)";
  for (int i = 0; i < items; ++i) {
    document += std::string(i ? "," : "") + R"({"id":{"string":")" + idOfItem(i) + R"("},"name":"Held )" +
                std::to_string(i) + "\",";
    // Items 9, 19, 29 and so on are groups; item 19 holds channels 10 to 18. Fewer than ten items
    // make no group.
    if (i % 10 == 9) {
      document += R"("group":{"channels":[)";
      for (int member = i - 9; member < i; ++member) {
        document += std::string(member > i - 9 ? "," : "") + R"({"string":")" + idOfItem(member) + "\"}";
      }
      // Closes the member list, the group and the item.
      document += "]}}";
    } else {
      document += R"("channel":{}})";
    }
  }
  return document + "]}";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // atoi gives 0 for text that is not a number, which is raised to 1 here.
  const int items = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const int writes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;

  const std::uint16_t port = unusedPort();
  const APIBenchHome home(port);
  QProcess quorvel;
  quorvel.setProcessEnvironment(home.environment());
  quorvel.setStandardOutputFile(QProcess::nullDevice());
  quorvel.setStandardErrorFile(QProcess::nullDevice());
  quorvel.start(QStringLiteral(QUORVEL_BIN_DIR "/Quorvel"), {});
  if (!quorvel.waitForStarted(10000)) {
    std::cerr << "cannot start " QUORVEL_BIN_DIR "/Quorvel\n";
    return 1;
  }
  bool up = false;
  // Up to 60 attempts with half a second between them, each on a new connection, as the
  // application may not be listening yet.
  for (int i = 0; i < 60 && !up; ++i) {
    Client probe(port);
    up = probe.connected() && probe.ask("GET", "/api/v1/channels").first == 200;
    if (!up) QThread::msleep(500);
  }
  // Every exit from here on goes through this, so the application does not outlive the bench. It
  // gets 20 s to end by itself before it is killed.
  const auto stop = [&](int code) {
    quorvel.terminate();
    if (!quorvel.waitForFinished(20000)) quorvel.kill();
    return code;
  };
  if (!up) {
    std::cerr << "the application's API did not answer on port " << port << "\n";
    return stop(1);
  }
  const qint64 pid = quorvel.processId();
  std::cout << "load average before: " << loadAverage() << "\n";

  // Must come before the import. It deletes the channels it created, so the second run differs by
  // the imported items.
  const auto empty = measure(port, pid, writes);
  if (!empty) {
    std::cerr << "the run on the empty configuration failed\n";
    return stop(1);
  }
  {
    // The block closes this connection before the second measurement begins.
    Client filler(port);
    // Base64 has neither quotes nor backslashes, so the document fits into a JSON string without
    // escaping.
    const auto imported = filler.ask("POST", "/api/v1/configurations/import",
                                     "{\"data\":\"" + QByteArray::fromStdString(configurationOf(items)).toBase64().toStdString() + "\"}");
    const auto id = idOf(imported.second);
    // The order matters: the activation is sent only after the import gave 201 and an id to put in
    // the path.
    if (imported.first != 201 || !id || filler.ask("POST", "/api/v1/configurations/" + *id + "/activate").first != 200) {
      std::cerr << "could not import and activate a configuration of " << items << " channels: " << imported.second << "\n";
      return stop(1);
    }
    // The highest item that is a channel, since a multiple of ten ends in a group: 1000 items give
    // 998, 25 give 24.
    const int lastChannel = items % 10 == 0 ? items - 2 : items - 1;
    bool active = false;
    // The 200 for the activation is not taken as proof: the run waits until the list shows the
    // last channel, for up to 600 pauses of 100 ms.
    for (int i = 0; i < 600 && !active; ++i) {
      active = filler.ask("GET", "/api/v1/channels").second.find("Held " + std::to_string(lastChannel) + "\"") != std::string::npos;
      if (!active) QThread::msleep(100);
    }
    if (!active) {
      std::cerr << "the imported configuration did not become active\n";
      return stop(1);
    }
  }
  const auto full = measure(port, pid, writes);
  if (!full) {
    std::cerr << "the run on the full configuration failed\n";
    return stop(1);
  }

  std::printf("%d creates then %d deletes through POST/DELETE /api/v1/channels, GET /api/v1/channels alongside\n",
              writes, writes);
  std::printf("%-28s %14s %14s %10s %7s\n", "configuration", "CPU/write", "GET p99", "wall", "failed");
  std::printf("%-28s %11.2f ms %11.2f ms %8.1f s %7d\n", "empty (baseline)", empty->cpuPerWriteMs, empty->readP99Ms,
              empty->wallSeconds, empty->failed);
  std::printf("%-28s %11.2f ms %11.2f ms %8.1f s %7d\n", (std::to_string(items) + " channels").c_str(),
              full->cpuPerWriteMs, full->readP99Ms, full->wallSeconds, full->failed);
  // For example, 2 ms on the empty configuration and 5 ms on the full one give 2.5, within the
  // bound. Both ratios must hold for the verdict.
  const double cpuRatio = empty->cpuPerWriteMs > 0 ? full->cpuPerWriteMs / empty->cpuPerWriteMs : 0;
  const double readRatio = empty->readP99Ms > 0 ? full->readP99Ms / empty->readP99Ms : 0;
  std::printf("ratio full/empty: CPU/write %.2f, GET p99 %.2f (bound: each <= %.1f) -> %s\n", cpuRatio, readRatio,
              kBound, cpuRatio <= kBound && readRatio <= kBound ? "within" : "OVER");
  std::cout << "load average after: " << loadAverage() << std::endl;
  // The verdict is only printed; the exit code is 0 even when a ratio is over the bound.
  return stop(0);
}
