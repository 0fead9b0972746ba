#include "SpeechClient/SpeechClient.h"

#include "Logging/Logging.h"
#include "SpeechClient/SpeechDataReader.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <unistd.h>

#include <climits>
#include <limits>

namespace quorvel {

namespace asio = boost::asio;

namespace {

std::shared_ptr<spdlog::logger> typeLog() { return Logging::logger("Speech Client"); }

std::shared_ptr<grpc::Channel> makeChannel(std::uint16_t port) {
  grpc::ChannelArguments arguments;
  // Its own connection, retried without limit, each attempt given at least 20 s. The helper
  // was started a moment ago on this machine and listens within a fraction of a second: the
  // retries come 100 ms apart, growing by 1.6 up to 2 s (a longer first wait delayed every
  // channel's first words by a second).
  arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 100);
  arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 2000);
  arguments.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, 20000);
  // No keepalive pings; an idle connection closes after 30 minutes.
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, INT_MAX);
  arguments.SetInt(GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS, 30 * 60 * 1000);
  arguments.SetMaxReceiveMessageSize(4 * 1024 * 1024);
  arguments.SetInt(GRPC_ARG_HTTP2_MAX_FRAME_SIZE, 16384);
  return grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials(),
                                   arguments);
}

}  // namespace

QString SpeechClient::defaultHelperPath() { return HelperProgram::besideThisProgram(); }

SpeechClient::SpeechClient(ActorRuntime& runtime, Port port, QString speechEngineIdentifier, Options options)
    : Actor(runtime),
      port_(port),
      speechEngineIdentifier_(std::move(speechEngineIdentifier)),
      options_(std::move(options)),
      log_(Logging::logger("Speech Client " + std::to_string(port))),
      stream_(std::make_shared<SpeechResponseStream>(kSpeechResponseStreamCapacity)),
      callDoneEvent_(strand()),
      connectionTimer_(strand()),
      answerTimer_(strand()) {}

tl::expected<std::shared_ptr<SpeechClient>, SpeechClientError> SpeechClient::launch(ActorRuntime& runtime, Port port,
                                                                                      QString speechEngineIdentifier,
                                                                                      Options options) {
  const QString path = options.helperPath.isEmpty() ? defaultHelperPath() : options.helperPath;
  std::shared_ptr<SpeechClient> client(new SpeechClient(runtime, port, speechEngineIdentifier, options));
  const QStringList arguments{QStringLiteral("--port"), QString::number(port), QStringLiteral("--parent"),
                              QString::number(::getpid()), QStringLiteral("--speech-engine"),
                              speechEngineIdentifier};
  std::weak_ptr<SpeechClient> weak = client;
  auto process = HelperProcess::launch(
      client->strand(), path, arguments, client->log_,
      [weak, port](HelperProcess::Exit exit) {
        typeLog()->debug("Process running on port {} did terminate. Termination Reason: {} ({})", port,
                         exit.signaled ? 2 : 1, exit.description().toStdString());
        if (auto owner = weak.lock()) owner->helperEnded(exit);
      },
      options.stopBound, client->keys_.environment());
  if (!process) return tl::unexpected(process.error());
  client->process_ = std::move(*process);
  client->channel_ = makeChannel(port);
  client->stub_ = speech_input::SpeechInput::NewStub(client->channel_);
  return client;
}

SpeechClient::~SpeechClient() {
  // Every call's end must have been reported before the client goes: the report is posted
  // onto this client's strand. A cancelled call ends promptly; its reader then lets go of
  // the channel on the strand, never on a gRPC thread.
  if (call_) earlierCalls_.push_back(std::move(call_));
  for (const auto& call : earlierCalls_) call->cancel();
  for (const auto& call : earlierCalls_) {
    while (!call->waitUntilDone(std::chrono::seconds(5))) {
      log_->warn("Still waiting for speech data call {} to end", call->callID());
    }
  }
  stream_->finish();
  // process_ goes last: its destructor terminates and reaps a helper that still runs.
}

pid_t SpeechClient::helperPid() const { return process_ ? process_->pid() : -1; }

int SpeechClient::endSignal() const {
  const auto exit = process_ ? process_->exit() : std::nullopt;
  return exit && exit->signaled ? exit->code : 0;
}

bool SpeechClient::isConnected() const { return channel_ && channel_->GetState(false) == GRPC_CHANNEL_READY; }

tl::expected<speech_input::SpeechDataRequest, SpeechClientError> SpeechClient::makeRequest(
    const SpeechRecognizerConfiguration& configuration) {
  if (configuration.channelIndex < std::numeric_limits<std::int32_t>::min() ||
      configuration.channelIndex > std::numeric_limits<std::int32_t>::max()) {
    return tl::unexpected(SpeechClientError::of(SpeechClientError::Kind::inputConfigurationError,
                                                QStringLiteral("Channel index %1 is out of range")
                                                    .arg(configuration.channelIndex)));
  }
  speech_input::SpeechDataRequest request;
  request.set_audio_device_identifier(configuration.deviceIdentifier.toStdString());
  request.set_channel_index(static_cast<std::int32_t>(configuration.channelIndex));
  request.set_locale_identifier(configuration.locale ? configuration.locale->toStdString() : std::string());
  return request;
}

asio::awaitable<std::shared_ptr<SpeechResponseStream>> SpeechClient::startStream(
    SpeechRecognizerConfiguration configuration) {
  co_return co_await asio::co_spawn(strand(), startStreamOnStrand(shared_from_this(), std::move(configuration)),
                                    asio::use_awaitable);
}

asio::awaitable<std::shared_ptr<SpeechResponseStream>> SpeechClient::startStreamOnStrand(
    std::shared_ptr<SpeechClient> self, SpeechRecognizerConfiguration configuration) {
  self->cancelPreviousStream();
  if (self->isShuttingDown_) co_return self->stream_;
  auto request = makeRequest(configuration);
  if (!request) {
    self->stream_->finish(request.error());
    co_return self->stream_;
  }
  const auto callID = ++self->callID_;
  self->callDone_ = false;
  const auto now = self->options_.clock.now();
  self->lastAnswer_ = now.monotonic;
  self->call_ = SpeechDataReader::start(self->channel_, *self->stub_, std::move(*request), self->keys_, self,
                                         self->strand(), callID);
  self->connectionJumps_.start(now);
  self->watchConnection(callID, now);
  co_return self->stream_;
}

void SpeechClient::cancelPreviousStream() {
  if (!call_) {
    typeLog()->debug("No active stream, will ignore call");
    return;
  }
  auto previous = std::move(call_);
  if (previous->isDone()) return;
  typeLog()->debug("Will cancel previous speech data stream");
  previous->cancel();
  earlierCalls_.push_back(std::move(previous));
}

void SpeechClient::watchConnection(std::uint64_t callID, WatchdogClock::Reading from) {
  const auto due = from.monotonic + options_.connectionWait;
  connectionTimer_.expires_after(options_.connectionWait);
  connectionTimer_.async_wait([weak = weak_from_this(), callID, due](boost::system::error_code ec) {
    auto self = weak.lock();
    if (ec || !self || callID != self->callID_ || self->callDone_ || self->isShuttingDown_) return;
    if (self->channel_->GetState(false) == GRPC_CHANNEL_READY) return;
    // Stopped or asleep meanwhile: the connection had no time to come; it gets its whole wait.
    const auto now = self->options_.clock.now();
    if (self->connectionJumps_.jumped(now, due)) {
      self->watchConnection(callID, now);
      return;
    }
    self->log_->error("No connection to the speech helper within {} ms", self->options_.connectionWait.count());
    self->stream_->finish(SpeechClientError::of(SpeechClientError::Kind::callFailed,
                                                QStringLiteral("no connection to the helper")));
    self->call_->cancel();
  });
}

void SpeechClient::deliver(std::uint64_t, speech_input::SpeechDataResponse response) {
  if (isShuttingDown_) {
    typeLog()->debug("Shutting down… ignoring stream data");
    return;
  }
  connectionTimer_.cancel();
  const auto now = options_.clock.now();
  lastAnswer_ = now.monotonic;
  if (!watchingAnswers_) {
    answerJumps_.start(now);
    watchAnswers(now);
  }
  // A keep-alive has done its part once it arrived.
  if (response.has_keep_alive()) return;
  stream_->push(std::move(response));
}

void SpeechClient::watchAnswers(WatchdogClock::Reading from) {
  static constexpr std::chrono::milliseconds kCheckInterval{250};
  watchingAnswers_ = true;
  const auto due = from.monotonic + kCheckInterval;
  answerTimer_.expires_after(kCheckInterval);
  answerTimer_.async_wait([weak = weak_from_this(), due](boost::system::error_code ec) {
    auto self = weak.lock();
    if (!self) return;
    if (ec || self->isShuttingDown_ || self->callDone_) {
      self->watchingAnswers_ = false;
      return;
    }
    const auto now = self->options_.clock.now();
    // This process was stopped or the machine slept: what the helper sent meanwhile is still
    // to be read, so the silence is counted from now.
    if (self->answerJumps_.jumped(now, due)) {
      self->log_->info("This check of the speech helper's answers ran late or after the machine slept; its "
                       "silence is counted from now");
      self->lastAnswer_ = now.monotonic;
    }
    const auto silent = now.monotonic - self->lastAnswer_;
    if (silent < self->options_.answerLimit) {
      self->watchAnswers(now);
      return;
    }
    self->watchingAnswers_ = false;
    self->endedAsHung_ = true;
    self->log_->error("The speech helper (process {}) sent nothing for {} ms: it stopped answering and is ended",
                      self->helperPid(), std::chrono::duration_cast<std::chrono::milliseconds>(silent).count());
    self->process_->kill();
  });
}

void SpeechClient::callEnded(std::uint64_t callID, int statusCode, std::string message, bool foreign) {
  std::erase_if(earlierCalls_, [callID](const auto& call) { return call->callID() == callID; });
  if (callID != callID_) {
    typeLog()->debug("Cancel previous stream completed with status {}", statusCode);
    return;
  }
  log_->debug("Speech data call ended with status {}: {}", statusCode, message);
  callDone_ = true;
  callDoneEvent_.cancel();
  connectionTimer_.cancel();
  // Already ended with the reason (the helper's end, no connection): the call's end says no more.
  if (isShuttingDown_ || stream_->isFinished()) return;
  // Another program answers on the port, another copy of this application's helper perhaps
  // (which refuses a key not its own): nothing of it is taken.
  if (foreign || statusCode == static_cast<int>(grpc::StatusCode::PERMISSION_DENIED)) {
    finishAsPortTaken("it is answered by another program, not this channel's speech helper");
    return;
  }
  if (statusCode == 0) {
    stream_->finish();
  } else {
    log_->error("Speech data call ended with status {}: {}", statusCode, message);
    stream_->finish(SpeechClientError::of(SpeechClientError::Kind::callFailed,
                                          QStringLiteral("%1 (%2)").arg(QString::fromStdString(message)).arg(statusCode)));
  }
}

void SpeechClient::helperEnded(HelperProcess::Exit exit) {
  if (isShuttingDown_) return;
  if (endedAsHung_) {
    // The hang is the error, said when it was found; this end is ours.
    log_->info("The speech helper that stopped answering has ended: {}", exit.description().toStdString());
  } else if (!exit.signaled && exit.code == HelperProgram::kPortTakenStatus) {
    finishAsPortTaken("the speech helper could not have it: another program holds it");
    return;
  } else {
    log_->error("Speech helper ended unexpectedly: {}", exit.description().toStdString());
  }
  stream_->finish(SpeechClientError::of(SpeechClientError::Kind::helperExited, exit.description()));
  if (call_ && !callDone_) call_->cancel();
}

void SpeechClient::finishAsPortTaken(std::string_view why) {
  // Nothing failed here: the channel takes another port.
  log_->info("Port {} is not this channel's: {}", port_, why);
  stream_->finish(SpeechClientError::of(SpeechClientError::Kind::portTaken, QString::number(port_)));
  if (call_ && !callDone_) call_->cancel();
}

asio::awaitable<void> SpeechClient::shutdown(Clock::time_point killAt) {
  co_await asio::co_spawn(strand(), shutdownOnStrand(shared_from_this(), killAt), asio::use_awaitable);
}

asio::awaitable<void> SpeechClient::shutdownOnStrand(std::shared_ptr<SpeechClient> self, Clock::time_point killAt) {
  typeLog()->debug("Speech client shutdown requested for port: {}", self->port_);
  if (self->isShuttingDown_) co_return;
  self->isShuttingDown_ = true;
  self->stream_->finish();
  self->connectionTimer_.cancel();
  self->answerTimer_.cancel();
  if (self->call_ && !self->callDone_) {
    self->call_->cancel();
    // Let gRPC end the call before the channel goes; never past the kill time.
    self->callDoneEvent_.expires_at(std::min(killAt, Clock::now() + std::chrono::seconds(2)));
    boost::system::error_code ignored;
    co_await self->callDoneEvent_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  // The channel and stub stay until the client goes; its destructor waits for every call's end.
  co_await self->process_->terminate(killAt);
}

}  // namespace quorvel
