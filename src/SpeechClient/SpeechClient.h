#pragma once

#include "CommonHelpers/Actor.h"
#include "CommonHelpers/BoundedStream.h"
#include "CommonHelpers/ClockJumpDetector.h"
#include "CommonHelpers/WatchdogClock.h"
#include "SpeechClient/HelperProcess.h"
#include "SpeechClient/SpeechClientError.h"
#include "SpeechRecognition/HelperKeys.h"
#include "SpeechRecognition/HelperProgram.h"
#include "SpeechRecognition/SpeechRecognizerConfiguration.h"

#include "speech_input.grpc.pb.h"

#include <boost/asio/steady_timer.hpp>

#include <grpcpp/channel.h>

#include <spdlog/logger.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvel {

class SpeechDataReader;

// The helper's responses, newest 100 kept. It ends normally when the call ends
// normally or the client shuts down, and with an error when the call fails or the
// helper process ends while the call runs.
using SpeechResponseStream = BoundedStream<speech_input::SpeechDataResponse, SpeechClientError>;
inline constexpr std::size_t kSpeechResponseStreamCapacity = 100;

// The application's side of one helper process: launches "Quorvel Helper (Input
// Processing)" on a port, calls its "SpeechData" over plaintext gRPC on loopback and
// hands the responses out through one stream. One client serves one start of a channel.
class SpeechClient : public Actor, public std::enable_shared_from_this<SpeechClient> {
 public:
  using Port = std::uint16_t;
  using Clock = std::chrono::steady_clock;

  static constexpr const char* kHelperName = HelperProgram::kName;

  struct Options {
    // The helper program; empty: beside this program's own executable.
    QString helperPath;
    // How long a helper gets to end after SIGTERM before it is killed.
    std::chrono::milliseconds stopBound{2000};
    // How long a call waits for the helper to accept the connection.
    std::chrono::milliseconds connectionWait{30000};
    // How long a helper may send nothing during a call (it sends keep-alives while it has
    // nothing to say) before it is taken to have stopped answering and is killed; its channel
    // then starts a new one, as for a helper that died.
    std::chrono::milliseconds answerLimit{3000};
    // What the connection and answer watches read the time from. A check that comes late (this
    // process was stopped) or after the machine slept counts from then, not from before.
    WatchdogClock clock;
  };

  // Where the application finds the helper: next to its own executable.
  static QString defaultHelperPath();

  // Launches the helper with "--port", "--parent" (this process) and "--speech-engine"
  // and prepares the channel (which connects at the first call).
  static tl::expected<std::shared_ptr<SpeechClient>, SpeechClientError> launch(ActorRuntime& runtime, Port port,
                                                                               QString speechEngineIdentifier,
                                                                               Options options);
  ~SpeechClient() override;

  Port port() const { return port_; }
  // The helper's process id (for logs and tests).
  pid_t helperPid() const;
  // The helper accepted the connection. Any thread.
  bool isConnected() const;
  // The signal that ended the helper (9 when the kernel killed it); 0 while it runs or when
  // it exited. Any thread.
  int endSignal() const;

  // Starts one "SpeechData" call (cancelling an earlier one) and returns the client's stream.
  boost::asio::awaitable<std::shared_ptr<SpeechResponseStream>> startStream(SpeechRecognizerConfiguration configuration);

  // Ends the call, finishes the stream, asks the helper to end and kills it when it still
  // runs at `killAt`; returns once it is reaped. Later calls return at once.
  boost::asio::awaitable<void> shutdown(Clock::time_point killAt);

  // The request sent for a configuration; a channel index outside 32 bits is refused.
  static tl::expected<speech_input::SpeechDataRequest, SpeechClientError> makeRequest(
      const SpeechRecognizerConfiguration& configuration);

 private:
  friend class SpeechDataReader;

  SpeechClient(ActorRuntime& runtime, Port port, QString speechEngineIdentifier, Options options);

  // Coroutines on the strand; `self` keeps the client alive while they run.
  static boost::asio::awaitable<std::shared_ptr<SpeechResponseStream>> startStreamOnStrand(
      std::shared_ptr<SpeechClient> self, SpeechRecognizerConfiguration configuration);
  static boost::asio::awaitable<void> shutdownOnStrand(std::shared_ptr<SpeechClient> self, Clock::time_point killAt);

  void deliver(std::uint64_t callID, speech_input::SpeechDataResponse response);
  // `foreign`: the call reached a server that is not this client's helper.
  void callEnded(std::uint64_t callID, int statusCode, std::string message, bool foreign);
  void helperEnded(HelperProcess::Exit exit);
  // Another program holds or answers on the port (`why`): the stream ends with portTaken.
  void finishAsPortTaken(std::string_view why);
  void cancelPreviousStream();
  void watchConnection(std::uint64_t callID, WatchdogClock::Reading from);
  void watchAnswers(WatchdogClock::Reading from);

  const Port port_;
  const QString speechEngineIdentifier_;
  const Options options_;
  const HelperKeys keys_ = HelperKeys::generate();
  std::shared_ptr<spdlog::logger> log_;  // "Speech Client <port>"
  std::shared_ptr<SpeechResponseStream> stream_;
  std::unique_ptr<HelperProcess> process_;
  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<speech_input::SpeechInput::Stub> stub_;
  // The current call, kept after it ends; earlier calls stay here until gRPC has ended them,
  // since the client must not go before their ends have been posted onto its strand.
  std::shared_ptr<SpeechDataReader> call_;
  std::vector<std::shared_ptr<SpeechDataReader>> earlierCalls_;
  std::uint64_t callID_ = 0;
  bool callDone_ = true;
  boost::asio::steady_timer callDoneEvent_;
  boost::asio::steady_timer connectionTimer_;
  boost::asio::steady_timer answerTimer_;
  Clock::time_point lastAnswer_;
  ClockJumpDetector connectionJumps_;
  ClockJumpDetector answerJumps_;
  bool watchingAnswers_ = false;
  // This client ended its helper for not answering: its end is then no surprise.
  bool endedAsHung_ = false;
  bool isShuttingDown_ = false;
};

}  // namespace quorvel
