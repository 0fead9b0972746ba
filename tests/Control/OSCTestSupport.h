#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "Control/OSCHelper.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel::test {

// A port that is free for both UDP and TCP at this moment.
std::uint16_t freeOscPort();

bool waitFor(const std::function<bool()>& condition);

// Runs fn(done) and waits on the Qt loop until done is called; returns the value passed to it.
template <typename T, typename F>
T await(F&& start) {
  std::optional<T> result;
  start([&result](T value) { result = std::move(value); });
  waitFor([&] { return result.has_value(); });
  return result ? std::move(*result) : T{};
}

void awaitVoid(const std::function<void(std::function<void()>)>& start);

// An OSC helper on its own runtime, collecting what it receives.
struct OSCFixture {
  ActorRuntime runtime{2};
  std::shared_ptr<OSCHelper> helper = OSCHelper::create(runtime);
  QObject context;
  std::vector<OSCHelper::ReceivedMessage> received;
  std::uint16_t port = 0;

  OSCFixture();
  ~OSCFixture();
  // Starts the server on a free port (retrying when another process takes it first).
  OSCHelper::Result start(bool udp = true, bool tcp = true, std::optional<QString> interface = std::nullopt);
  OSCHelper::Result startOn(std::uint16_t port, bool udp, bool tcp);
  bool waitForReceived(std::size_t count);
};

}  // namespace quorvel::test
