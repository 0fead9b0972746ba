#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "SpeechRecognition/HelperKeys.h"
#include "SpeechServer/SpeechDataCall.h"
#include "SpeechServer/SpeechRecognizerMaker.h"
#include "SpeechServer/SpeechInputServerError.h"

#include <grpcpp/server.h>
#include <spdlog/logger.h>
#include <sys/types.h>
#include <tl/expected.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <string>

namespace quorvel {

class LoopbackPortClaim;
class ParentWatchdog;
class SpeechInputProvider;

// The helper's server: "speech_input.SpeechInput" in plaintext on localhost,
// one recogniser per call, ended by close() or when the parent process is gone.
class SpeechInputServer {
 public:
  SpeechInputServer(std::int64_t port, pid_t parentID, std::string speechEngineIdentifier,
                    SpeechRecognizerMaker makeRecognizer,
                    std::chrono::milliseconds keepAliveInterval = SpeechDataCall::kKeepAliveInterval);
  ~SpeechInputServer();
  SpeechInputServer(const SpeechInputServer&) = delete;
  SpeechInputServer& operator=(const SpeechInputServer&) = delete;

  // Serves until closed, then shuts down; fails when the port cannot be bound.
  tl::expected<void, SpeechInputServerError> run();

  // The two halves of run(): start() binds and returns the bound port (port 0
  // picks a free one); waitUntilClosed() blocks until close(), then shuts the
  // server down, cancelling calls still open.
  tl::expected<int, SpeechInputServerError> start();
  void waitUntilClosed();

  // Serves only the process that holds these keys (see HelperKeys); before start().
  void requireKeys(HelperKeys keys) { keys_ = std::move(keys); }

  // Run by waitUntilClosed() once closed, before the calls still open are ended: what they
  // wait for that cannot be interrupted (a model load) is given up there. Before start().
  void beforeCallsEnd(std::function<void()> giveUpWaits) { beforeCallsEnd_ = std::move(giveUpWaits); }
  // Thread-safe; ends waitUntilClosed().
  void close();
  bool isActive() const;

 private:
  void shutDown();

  const std::int64_t port_;
  const pid_t parentID_;
  const std::string speechEngineIdentifier_;
  const SpeechRecognizerMaker makeRecognizer_;
  const std::chrono::milliseconds keepAliveInterval_;
  const std::shared_ptr<spdlog::logger> log_;
  std::optional<HelperKeys> keys_;
  std::function<void()> beforeCallsEnd_;

  ActorRuntime runtime_{2};
  std::unique_ptr<SpeechInputProvider> provider_;
  std::unique_ptr<grpc::Server> server_;
  // Held while serving, so a server started later on this port is told at once it is taken.
  std::unique_ptr<LoopbackPortClaim> portClaim_;
  std::unique_ptr<ParentWatchdog> watchdog_;

  mutable std::mutex mutex_;
  std::condition_variable closedChanged_;
  bool active_ = false;
};

}  // namespace quorvel
