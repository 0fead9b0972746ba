#pragma once

#include "Channels/ActiveChannelState.h"
#include "Channels/RestartBackoff.h"
#include "Channels/SpeechChannelContext.h"
#include "Channels/SpeechChannelError.h"
#include "CommonHelpers/Actor.h"
#include "Model/CommunicationChannel.h"
#include "SpeechClient/SpeechClient.h"
#include "SpeechRecognition/SpeechRecognizer.h"
#include "SpeechRecognition/SpeechRecognizerConfiguration.h"

#include <QPointer>

#include <boost/asio/steady_timer.hpp>

#include <spdlog/logger.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvel {

class Transcript;

// One running local speech channel: one input of one device recognised in one locale,
// through a helper process ("apple") or in process ("apple-26"); every result becomes
// Transcript::addOrUpdateEntry on the main thread. It heals itself: a run that ends on its
// own (helper gone, capture lost) starts again after 1, 2, 4 … 30 s ("reconnecting"), and
// while its device is not connected it starts nothing and waits for the device list to name
// it (no timer of its own). A configuration
// that cannot run here (a language without a model, an input the device lacks) stops it
// with the reason until its owner starts or updates it again.
class ActiveChannel : public Actor, public std::enable_shared_from_this<ActiveChannel> {
 public:
  using Clock = std::chrono::steady_clock;
  using Result = tl::expected<void, SpeechChannelError>;

  static std::shared_ptr<ActiveChannel> create(std::shared_ptr<const SpeechChannelContext> context,
                                               CommunicationChannel channel,
                                               std::optional<SpeechRecognizerConfiguration> configuration,
                                               QPointer<Transcript> transcript);
  ~ActiveChannel() override;

  const CommunicationChannel& channel() const { return channel_; }
  // Any thread.
  ActiveChannelStatus status() const;

  // Starts the way the engine requires; returns once the run has begun (results follow).
  boost::asio::awaitable<Result> start();
  // Ends whatever runs; a helper still running at `killAt` is killed. Never fails.
  boost::asio::awaitable<void> stop(Clock::time_point killAt);
  boost::asio::awaitable<void> stop();
  boost::asio::awaitable<Result> restart();
  // Restarts only for a different configuration; starts a channel that is not running.
  boost::asio::awaitable<Result> update(SpeechRecognizerConfiguration configuration);

 private:
  ActiveChannel(std::shared_ptr<const SpeechChannelContext> context, CommunicationChannel channel,
                std::optional<SpeechRecognizerConfiguration> configuration, QPointer<Transcript> transcript);

  // `takenPort`: the port the last helper found taken by another program, when that is why it starts.
  boost::asio::awaitable<Result> startOnStrand(std::optional<SpeechClient::Port> takenPort = std::nullopt);
  // Why the configuration cannot run at all with these device inputs (nothing: not connected).
  std::optional<SpeechChannelError> unusable(const std::optional<std::vector<std::uint32_t>>& inputs) const;
  // The device's inputs now: nothing when it is not connected.
  std::optional<std::vector<std::uint32_t>> deviceInputs() const;
  QString deviceName() const;
  // What a channel whose device inputs cannot be read waits for: its device, or the audio server.
  QString waitingReason() const;
  // Logs that the channel waits when the wait begins or its reason changes.
  void noteWaiting();
  // Starts again after the next delay of the backoff.
  void retryLater(ActiveChannelState state, std::chrono::milliseconds delay);
  // Starts again once the device list may name its device (or the server's state changed).
  void waitForDevice();
  // Looks again for memory for its helper every memory poll; says so once per wait.
  void waitForMemory(QString reason);
  static boost::asio::awaitable<void> deviceWaitTask(std::weak_ptr<ActiveChannel> weak, std::uint64_t run);
  static boost::asio::awaitable<void> retryTask(std::weak_ptr<ActiveChannel> weak,
                                                std::shared_ptr<boost::asio::steady_timer> timer, std::uint64_t run);
  // Keeps the helper's place at the start gate until it answers, is dropped, or the hold is over.
  static boost::asio::awaitable<void> holdStartPlace(std::shared_ptr<ActiveChannel> self,
                                                     StartGate::Slot place, std::shared_ptr<SpeechClient> client);
  Result startLocal();
  boost::asio::awaitable<Result> startServerBased(std::optional<SpeechClient::Port> takenPort);
  // Starts a new helper at once, outside the backoff, for one whose port another program took.
  boost::asio::awaitable<void> startOnAnotherPort(SpeechClient::Port taken);
  // `reason`: why it stopped, recorded together with the stopped state.
  boost::asio::awaitable<void> stopOnStrand(Clock::time_point killAt, std::optional<QString> reason = std::nullopt);
  boost::asio::awaitable<Result> restartOnStrand();
  boost::asio::awaitable<Result> updateOnStrand(SpeechRecognizerConfiguration configuration);

  // Spawned detached: `self` keeps the channel alive from the spawn on, not only once they begin.
  boost::asio::awaitable<void> runLocal(std::shared_ptr<ActiveChannel> self, std::uint64_t run,
                                        SpeechRecognizerConfiguration configuration);
  boost::asio::awaitable<void> runStream(std::shared_ptr<ActiveChannel> self, std::uint64_t run,
                                         std::shared_ptr<SpeechClient> client,
                                         SpeechRecognizerConfiguration configuration);
  boost::asio::awaitable<void> handOver(QString text, bool inProgress, double timestamp);
  boost::asio::awaitable<void> endRun(std::uint64_t run, std::optional<QString> error);
  // Whether the audio server or the channel's device went since the run began. A helper or
  // capture can hear of it before the device watch does, so the watch reads the server
  // afresh first (for at most kAudioLookBound) when it knows of nothing yet.
  boost::asio::awaitable<bool> audioWentDuringRun();
  static constexpr std::chrono::milliseconds kAudioLookBound{2000};
  // How often the audio server stopped answering so far (0 without a device watch).
  std::uint64_t audioOutages() const;
  void setState(ActiveChannelState state, std::optional<QString> error = std::nullopt);
  void publishHelper();
  void setNoInput(bool noInput);
  void setModelReady();

  const std::shared_ptr<const SpeechChannelContext> context_;
  const CommunicationChannel channel_;
  std::optional<SpeechRecognizerConfiguration> configuration_;
  const QPointer<Transcript> transcript_;
  std::shared_ptr<spdlog::logger> log_;
  std::shared_ptr<SpeechClient> client_;
  std::shared_ptr<SpeechRecognizer> recognizer_;
  // Each start begins a new run; a loop whose run is over leaves at its next result.
  std::uint64_t run_ = 0;
  ActiveChannelState state_ = ActiveChannelState::idle;
  // When a run that ended comes back.
  RestartBackoff backoff_;
  // Helpers in a row that found their port taken by another program.
  int takenPorts_ = 0;
  // The audio server's outages when the current run began, and when the run counted as a
  // failure last ended (none once the next start looked at it).
  std::uint64_t runOutages_ = 0;
  std::optional<std::uint64_t> failedAtOutages_;
  // Memory as it was when the current helper was admitted.
  HelperMemoryAdmission::Mark memoryMark_{};
  // Since when its input has delivered nothing.
  Clock::time_point noInputSince_{};
  std::shared_ptr<boost::asio::steady_timer> retryTimer_;
  // The current wait for the device: since when and why.
  ConnectedAudioDevices::Wait deviceWait_;
  Clock::time_point waitingSince_{};
  QString waitReason_;

  mutable std::mutex statusMutex_;
  ActiveChannelStatus status_;
};

}  // namespace quorvel
