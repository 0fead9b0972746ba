/*
 * Runs an API server inside each test and gives the test ways to wait for what the server does in
 * the background. A test calls startServer first, because data, server and port are unset until
 * then. Its requests go to port, and the server's report callback fills a list that reported and
 * waitForReports read under the same mutex.
 */
#pragma once

#include "ApplicationAPI/APIServer.h"
#include "ApplicationAPI/FakeDataSource.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <tuple>

namespace quorvel::test {

// A server on an ephemeral loopback port with the fake data source, recording every
// request it reports.
class ServerFixture : public ::testing::Test {
 protected:
  using Reported = std::tuple<std::string, std::string, int>;

  void startServer(APIConfiguration configuration = {}, APIServer::Options options = {}) {
    // Port 0 lets the system pick a free port, so tests running side by side do not collide; the
    // number is read back after the start.
    configuration.port = 0;
    data = std::make_shared<FakeDataSource>();
    server = std::make_unique<APIServer>(
        data, configuration,
        [this](const std::string& method, const std::string& target, int status) {
          std::lock_guard lock(mutex_);
          reported_.emplace_back(method, target, status);
        },
        options);
    auto started = server->start();
    ASSERT_TRUE(started) << started.error().description();
    ASSERT_TRUE(server->boundPort());
    port = *server->boundPort();
  }

  // The server's callback holds this fixture and writes to reported_ under mutex_. Members are
  // destroyed in reverse order, so without this reset both would go before the server.
  void TearDown() override { server.reset(); }

  std::vector<Reported> reported() const {
    std::lock_guard lock(mutex_);
    return reported_;
  }

  // Waits until the server has reported `count` requests.
  bool waitForReports(std::size_t count) {
    return waitUntil([&] { return reported().size() >= count; });
  }

  template <typename Manager>
  static std::size_t connectionsOf(Manager& manager) {
    // Shared with the callback, so the promise still exists if the answer comes after the wait
    // below has given up. A timeout returns the largest size_t, which matches no real count.
    auto promise = std::make_shared<std::promise<std::size_t>>();
    auto future = promise->get_future();
    manager.connectionCount([promise](std::size_t n) { promise->set_value(n); });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return static_cast<std::size_t>(-1);
    return future.get();
  }

  template <typename Manager>
  static bool waitForConnections(Manager& manager, std::size_t count) {
    return waitUntil([&] { return connectionsOf(manager) == count; });
  }

  std::shared_ptr<FakeDataSource> data;
  std::unique_ptr<APIServer> server;
  std::uint16_t port = 0;

 private:
  mutable std::mutex mutex_;
  std::vector<Reported> reported_;
};

}  // namespace quorvel::test
