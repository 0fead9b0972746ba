/*
 * Keeps speech recognition going for one audio channel and passes the recognised text to the
 * transcript. A start checks model and device, then runs a recogniser in this process or a helper
 * process reached through a client. A run that ends by itself comes back by a timer; a missing
 * device is awaited through the device watch. The work happens on the actor's strand, but other
 * operations can get in at a co_await. Beginning or giving up a run therefore raises run_, and a
 * coroutine holding an older number gives way. Other threads see the state through a copy guarded
 * by statusMutex_.
 */
#include "Channels/ActiveChannel.h"

#include "AudioUtility/AudioInputError.h"
#include "CommonHelpers/CalledBack.h"
#include "Channels/TranscriptHandOver.h"
#include "Logging/Logging.h"
#include "Logging/Private.h"
#include "SpeechRecognition/Apple26SpeechRecognizer.h"
#include "SpeechRecognition/SpeechRecognizerFactory.h"
#include "SpeechRecognition/StalledAudioWatch.h"
#include "Transcript/Transcript.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <csignal>

#include <QDateTime>

#include <cmath>

namespace quorvel {

namespace asio = boost::asio;

namespace {

std::string name(const CommunicationChannel& channel) { return channel.name.toStdString(); }

QDateTime dateOf(double timestamp) {
  if (!std::isfinite(timestamp)) return QDateTime::currentDateTimeUtc();
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(timestamp * 1000.0)), Qt::UTC);
}

}  // namespace

std::shared_ptr<ActiveChannel> ActiveChannel::create(std::shared_ptr<const SpeechChannelContext> context,
                                                     CommunicationChannel channel,
                                                     std::optional<SpeechRecognizerConfiguration> configuration,
                                                     QPointer<Transcript> transcript) {
  // The channel has to be owned by a shared_ptr from the beginning, because its coroutines use
  // shared_from_this() and weak_from_this().
  return std::shared_ptr<ActiveChannel>(
      new ActiveChannel(std::move(context), std::move(channel), std::move(configuration), std::move(transcript)));
}

// The base class is initialised before the members, so context->runtime is read before context is
// moved from. backoff_ reads the member context_, which must therefore stay declared ahead of it.
ActiveChannel::ActiveChannel(std::shared_ptr<const SpeechChannelContext> context, CommunicationChannel channel,
                             std::optional<SpeechRecognizerConfiguration> configuration,
                             QPointer<Transcript> transcript)
    : Actor(context->runtime),
      context_(std::move(context)),
      channel_(std::move(channel)),
      configuration_(std::move(configuration)),
      transcript_(std::move(transcript)),
      log_(Logging::logger("Active Channel")),
      backoff_(context_->recovery.firstRetry, context_->recovery.longestRetry) {
  log_->debug("Created active channel for {}", name(channel_));
}

ActiveChannel::~ActiveChannel() { log_->debug("Releasing active channel for {}", name(channel_)); }

ActiveChannelStatus ActiveChannel::status() const {
  // Guards status_ alone, so that a caller need not be on the strand. The strand's own code
  // decides by state_, which it uses without this lock.
  std::lock_guard lock(statusMutex_);
  return status_;
}

void ActiveChannel::setState(ActiveChannelState state, std::optional<QString> error) {
  // Only the change into running begins a new backoff run and notes the outage count, which
  // audioWentDuringRun() later compares with the current one. Setting running twice must not move
  // that starting point.
  if (state == ActiveChannelState::running && state_ != ActiveChannelState::running) {
    backoff_.runStarted();
    runOutages_ = audioOutages();
  }
  state_ = state;
  if (state != ActiveChannelState::waitingForDevice) deviceWait_.reset();
  std::lock_guard lock(statusMutex_);
  status_.state = state;
  status_.noInput = false;
  status_.modelReady = false;
  // The two states that wait on a timer keep the delay, because their callers write it just before
  // they change the state. Any other state has no retry to announce.
  if (state != ActiveChannelState::reconnecting && state != ActiveChannelState::waitingForMemory) {
    status_.retryDelay.reset();
  }
  if (state == ActiveChannelState::running) {
    status_.error.reset();
  } else if (error) {
    // A state set without an error leaves the previous one in place. endRun() and waitForMemory()
    // rely on this: they store the reason first and then call retryLater(), which passes none.
    status_.error = std::move(error);
  }
  // Port and process id belong to the client, so a caller that wants them gone must empty client_
  // before it sets the state.
  if (!client_) {
    status_.port.reset();
    status_.helperPid.reset();
  }
}

void ActiveChannel::setNoInput(bool noInput) {
  // Reports that arrive after the run has ended are dropped, so that they cannot mark a stopped or
  // waiting channel. A repeated report returns below before it can log again or move the start of
  // the gap.
  if (state_ != ActiveChannelState::running) return;
  {
    std::lock_guard lock(statusMutex_);
    if (status_.noInput == noInput) return;
    status_.noInput = noInput;
  }
  if (noInput) {
    // The recogniser notes it once nothing came for its limit: the gap began that long ago.
    noInputSince_ = Clock::now() - StalledAudioWatch::kNoInputLimit;
    log_->info("No audio from {} for {} s; the input delivers nothing (channel '{}')", deviceName().toStdString(),
               std::chrono::duration_cast<std::chrono::seconds>(StalledAudioWatch::kNoInputLimit).count(),
               name(channel_));
  } else {
    log_->info("Audio from {} again after {} s without any (channel '{}')", deviceName().toStdString(),
               std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - noInputSince_).count(), name(channel_));
  }
}

void ActiveChannel::setModelReady() {
  if (state_ != ActiveChannelState::running) return;
  std::lock_guard lock(statusMutex_);
  status_.modelReady = true;
}

void ActiveChannel::publishHelper() {
  std::lock_guard lock(statusMutex_);
  // Called after client_ has been set, since setState() clears both values while there is no
  // client and does not fill them in later.
  status_.port = client_ ? std::optional<std::uint16_t>(client_->port()) : std::nullopt;
  status_.helperPid = client_ ? std::optional<pid_t>(client_->helperPid()) : std::nullopt;
}

// ---------------------------------------------------------------- public operations hop onto the strand

asio::awaitable<ActiveChannel::Result> ActiveChannel::start() {
  // The work is spawned on the strand and the caller waits for its result from wherever it runs.
  // The strand stops two pieces of work from running at the same moment, but not from alternating
  // at their co_awaits.
  co_return co_await asio::co_spawn(strand(), startOnStrand(), asio::use_awaitable);
}

asio::awaitable<void> ActiveChannel::stop(Clock::time_point killAt) {
  co_await asio::co_spawn(strand(), stopOnStrand(killAt), asio::use_awaitable);
}

asio::awaitable<void> ActiveChannel::stop() {
  co_await stop(Clock::now() + context_->clientOptions.stopBound);
}

asio::awaitable<ActiveChannel::Result> ActiveChannel::restart() {
  co_return co_await asio::co_spawn(strand(), restartOnStrand(), asio::use_awaitable);
}

asio::awaitable<ActiveChannel::Result> ActiveChannel::update(SpeechRecognizerConfiguration configuration) {
  co_return co_await asio::co_spawn(strand(), updateOnStrand(std::move(configuration)), asio::use_awaitable);
}

// ---------------------------------------------------------------- start

asio::awaitable<ActiveChannel::Result> ActiveChannel::startOnStrand(std::optional<SpeechClient::Port> takenPort) {
  // Holds the channel alive across the awaits below, even if its owner lets go of it meanwhile.
  auto self = shared_from_this();
  if (!configuration_) {
    log_->error("local source requires configuration");
    co_return tl::unexpected(SpeechChannelError::of(SpeechChannelError::Kind::invalidConfiguration));
  }
  const auto& engine = configuration_->speechEngine;
  // A channel waiting for its device looks again at each change of the device list: that is
  // no news for the log.
  const bool waiting = state_ == ActiveChannelState::waitingForDevice;
  if (!waiting && state_ != ActiveChannelState::waitingForMemory) {
    log_->info("Starting channel '{}' with engine: {}, requiresSubprocess: {}", name(channel_),
               engine.identifier().toStdString(), engine.requiresSubprocess());
  }
  if (state_ == ActiveChannelState::running) {
    log_->debug("Skipping start as already running.");
    co_return Result{};
  }
  // Nothing is started (no helper, no capture) for a device that is not there.
  const auto inputs = deviceInputs();
  // The audio server went or the device is gone since the last failure: the failure was
  // theirs, learnt only now (the device watch can hear of it after the helper did).
  if (failedAtOutages_ && (!inputs || audioOutages() != *failedAtOutages_)) backoff_.forgiveLast();
  // Cleared in either case, so one failure is judged against the outage count at most once.
  failedAtOutages_.reset();
  // The check comes before the test for a missing device, so a model that cannot be used stops the
  // channel instead of leaving it waiting for a device. With no inputs known, the check of the
  // input number is left out.
  if (auto problem = unusable(inputs)) {
    if (problem->kind == SpeechChannelError::Kind::notEnoughMemory) {
      // Raised before waitForMemory(), because the retry task remembers the number current when it
      // is created. Raising it afterwards would make that task look outdated, and the channel
      // would not come back.
      ++run_;
      waitForMemory(problem->description());
      co_return Result{};
    }
    log_->error("Channel '{}' cannot run: {}", name(channel_), problem->description().toStdString());
    ++run_;
    setState(ActiveChannelState::stopped, problem->description());
    co_return tl::unexpected(*problem);
  }
  if (!inputs) {
    // Must run before waitForDevice(): it still needs the old state to tell a new wait from a
    // continued one, and it fills waitReason_, which waitForDevice() publishes as the error.
    noteWaiting();
    ++run_;
    waitForDevice();
    co_return Result{};
  }
  if (waiting) {
    log_->info("Channel '{}' stops waiting after {} s: its device is there", name(channel_),
               std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - waitingSince_).count());
  }
  if (engine.requiresSubprocess()) co_return co_await startServerBased(takenPort);
  auto started = startLocal();
  if (!started) co_return tl::unexpected(SpeechChannelError::of(SpeechChannelError::Kind::invalidConfiguration));
  co_return started;
}

QString ActiveChannel::deviceName() const {
  const auto& source = std::get<LocalAudioSource>(channel_.source);
  // Prefers the readable name from the channel's source. The configured identifier serves when
  // that name is missing or empty, and the result is empty when there is no configuration either.
  if (source.device && !source.device->name.isEmpty()) return source.device->name;
  return configuration_ ? configuration_->deviceIdentifier : QString();
}

std::optional<std::vector<std::uint32_t>> ActiveChannel::deviceInputs() const {
  // No value means that the device is not there, while an empty list means a device without listed
  // inputs, which unusable() accepts. No value can come only from the device watch; the fallback
  // below returns a list in every case. configuration_ must be set here, which startOnStrand()
  // checks first.
  if (context_->devices) return context_->devices->inputs(configuration_->deviceIdentifier);
  // Without a device watch, the channel's own record of its device.
  std::vector<std::uint32_t> inputs;
  if (const auto& device = std::get<LocalAudioSource>(channel_.source).device) {
    for (const auto& input : device->inputChannels) inputs.push_back(input.index);
  }
  return inputs;
}

std::optional<SpeechChannelError> ActiveChannel::unusable(const std::optional<std::vector<std::uint32_t>>& inputs) const {
  // Both engines find their model by the catalog's locale rule; the helper uses the same models.
  if (const auto& recognizers = context_->recognizers) {
    const auto model = recognizers->catalog.resolveModel(configuration_->locale.value_or(QString()));
    if (!model) return SpeechChannelError::unusable(model.error().description());
    // A damaged model would end the process that loads it: no helper, no recogniser for it.
    if (recognizers->modelCheck) {
      if (auto problem = recognizers->modelCheck->problem(*model)) {
        return problem->lackOfMemory ? SpeechChannelError::notEnoughMemory(problem->description)
                                     : SpeechChannelError::unusable(problem->description);
      }
    }
  }
  // A device that lists no inputs is taken at its word.
  const auto index = configuration_->channelIndex;
  // Input numbers count from 0, but the message counts from 1. With inputs 0 and 1 and a channel
  // index of 2, nothing matches, and the text says that the device has 2 input channel(s) and the
  // channel listens to input 3.
  const auto listed = [&](std::uint32_t input) { return static_cast<std::int64_t>(input) == index; };
  if (inputs && !inputs->empty() && std::none_of(inputs->begin(), inputs->end(), listed)) {
    return SpeechChannelError::unusable(
        QStringLiteral("The audio device \"%1\" has %2 input channel(s); this channel listens to input %3.")
            .arg(deviceName())
            .arg(inputs->size())
            .arg(index + 1));
  }
  return std::nullopt;
}

QString ActiveChannel::waitingReason() const {
  // An unreachable audio server hides its devices too, so it is named as the cause before the
  // single device is said to be disconnected.
  if (context_->devices && !context_->devices->serverReachable()) {
    return AudioInputError::serverUnreachable(configuration_->deviceIdentifier).description() +
           QStringLiteral("; the channel starts when it is back.");
  }
  return QStringLiteral("The audio device \"%1\" is not connected; the channel starts when it is.").arg(deviceName());
}

void ActiveChannel::noteWaiting() {
  const auto reason = waitingReason();
  const bool waiting = state_ == ActiveChannelState::waitingForDevice;
  // Set only when a wait begins. Later looks at the device list keep it, so the log can give the
  // length of the whole wait once the device is there.
  if (!waiting) waitingSince_ = Clock::now();
  // An unchanged reason is logged once per wait, while a change, such as from an unreachable
  // server to a missing device, is logged again.
  if (waiting && reason == waitReason_) return;
  log_->info("Channel '{}' waits: {}", name(channel_), reason.toStdString());
  waitReason_ = reason;
}

void ActiveChannel::retryLater(ActiveChannelState state, std::chrono::milliseconds delay) {
  // Callers raise run_ first, as the new task takes the current number. The task shares the timer,
  // both to keep it alive while waiting and to recognise later whether it is still the channel's
  // timer. It holds the channel only weakly, so a pending retry does not prolong the channel's
  // life.
  setState(state);
  if (retryTimer_) retryTimer_->cancel();
  retryTimer_ = std::make_shared<asio::steady_timer>(strand(), delay);
  asio::co_spawn(strand(), retryTask(weak_from_this(), retryTimer_, run_), asio::detached);
}

void ActiveChannel::waitForMemory(QString reason) {
  if (state_ != ActiveChannelState::waitingForMemory) {
    log_->info("Channel '{}' waits for memory: {}", name(channel_), reason.toStdString());
  }
  const auto poll = context_->recovery.memoryPoll;
  {
    // Written before the state changes, so a reader who sees the channel waiting for memory also
    // finds the reason and the delay. The block ends the lock before retryLater(), because
    // setState() takes the same mutex.
    std::lock_guard lock(statusMutex_);
    status_.error = std::move(reason);
    status_.retryDelay = poll;
  }
  retryLater(ActiveChannelState::waitingForMemory, poll);
}

void ActiveChannel::waitForDevice() {
  setState(ActiveChannelState::waitingForDevice, waitReason_);
  // From here the device watch wakes the channel, and a retry left over from before must not start
  // it as well. context_->devices is set at this point, since deviceInputs() reports a missing
  // device only when there is a watch.
  if (auto timer = std::move(retryTimer_)) timer->cancel();
  // The wake runs on whichever thread applies a device list: it only schedules the look here.
  deviceWait_ = context_->devices->waitFor(
      configuration_->deviceIdentifier, [weak = weak_from_this(), run = run_, strand = strand()] {
        // Strand, weak pointer and run number were copied into the callback, so it touches no
        // member of the channel from the foreign thread. deviceWaitTask() checks on the strand
        // whether the wait still counts.
        asio::co_spawn(strand, deviceWaitTask(weak, run), asio::detached);
      });
}

asio::awaitable<void> ActiveChannel::deviceWaitTask(std::weak_ptr<ActiveChannel> weak, std::uint64_t run) {
  auto self = weak.lock();
  // Stopped, restarted or updated meanwhile: that owner's wish stands.
  if (!self || self->run_ != run || self->state_ != ActiveChannelState::waitingForDevice) co_return;
  // Dropped before the start, which may find the device missing again and store a new wait here.
  // Clearing it afterwards would throw that new wait away.
  self->deviceWait_.reset();
  auto started = co_await self->startOnStrand();
  if (!started) {
    self->log_->error("Channel '{}' could not start: {}", name(self->channel_),
                      started.error().description().toStdString());
  }
}

asio::awaitable<void> ActiveChannel::retryTask(std::weak_ptr<ActiveChannel> weak,
                                               std::shared_ptr<asio::steady_timer> timer, std::uint64_t run) {
  boost::system::error_code ec;
  // The redirected error code makes a cancelled timer an ordinary result instead of an exception
  // that would leave the detached coroutine.
  co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
  // Locked only after the wait. A timer that had already expired when it was cancelled can still
  // report no error, so the run number and the timer's identity are compared as well.
  auto self = weak.lock();
  // Stopped, restarted or updated meanwhile: that owner's wish stands.
  if (ec || !self || self->run_ != run || self->retryTimer_ != timer) co_return;
  // Emptied before the start for the same reason as the device wait: the start may set a new
  // timer, which must stay.
  self->retryTimer_.reset();
  if (self->state_ != ActiveChannelState::waitingForMemory) {
    self->log_->info("Channel '{}' starts again ({})", name(self->channel_), toString(self->state_).toStdString());
  }
  auto started = co_await self->startOnStrand();
  if (!started) {
    self->log_->error("Channel '{}' could not start again: {}", name(self->channel_),
                      started.error().description().toStdString());
  }
}

ActiveChannel::Result ActiveChannel::startLocal() {
  if (!configuration_) {
    log_->error("local source requires configuration");
    return tl::unexpected(SpeechChannelError::of(SpeechChannelError::Kind::invalidConfiguration));
  }
  log_->info("Starting local speech recognition for '{}' with engine: {}", name(channel_),
             configuration_->speechEngine.identifier().toStdString());
  if (state_ == ActiveChannelState::running) {
    log_->debug("Skipping start as already running.");
    return {};
  }
  // Success from here on means that the run was launched, not that the recogniser works. A
  // recogniser that fails to start is noticed in runLocal() and reaches the status through
  // endRun().
  setState(ActiveChannelState::running);
  const auto run = ++run_;
  // The run gets its own copy of the configuration, so updateOnStrand() can replace the member
  // while the old run is still winding down.
  asio::co_spawn(strand(), runLocal(shared_from_this(), run, *configuration_), asio::detached);
  return {};
}

asio::awaitable<ActiveChannel::Result> ActiveChannel::startServerBased(std::optional<SpeechClient::Port> takenPort) {
  auto self = shared_from_this();
  if (!configuration_) {
    log_->error("local source requires configuration");
    co_return tl::unexpected(SpeechChannelError::of(SpeechChannelError::Kind::invalidConfiguration));
  }
  const auto configuration = *configuration_;
  const auto engineIdentifier = configuration.speechEngine.identifier();
  // Remembers that this start is a memory retry. Until the helper is admitted, state_ says
  // running, which makes a second start do nothing, while the published status goes on showing the
  // wait.
  const bool short_ = state_ == ActiveChannelState::waitingForMemory;
  if (!short_) {
    log_->info("Starting server-based speech recognition for '{}' with engine: {}", name(channel_),
               engineIdentifier.toStdString());
  }
  if (state_ == ActiveChannelState::running) {
    log_->debug("Skipping start as already running.");
    co_return Result{};
  }
  // A channel short of memory shows that until it is admitted; inside, it counts as starting.
  if (short_) {
    state_ = ActiveChannelState::running;
  } else {
    setState(ActiveChannelState::running);
  }
  const auto run = ++run_;

  // Helpers start a few at a time: hundreds at once would stall the machine.
  auto place = co_await context_->helperStarts->acquire();
  // A stop, restart or changed configuration during the await has raised run_. This start then
  // returns without an error and without touching the state, which belongs to the later operation.
  if (run != run_) co_return Result{};  // stopped while waiting
  if (auto refused = context_->helperMemory ? context_->helperMemory->admit() : std::nullopt) {
    ++run_;
    // A wait already under way is not announced again.
    if (short_) state_ = ActiveChannelState::waitingForMemory;
    waitForMemory(SpeechChannelError::notEnoughMemory(*refused).description());
    co_return Result{};
  }
  if (short_) {
    log_->info("Channel '{}' has memory for its speech helper again", name(channel_));
    // state_ was set to running directly above, so setState() sees no change into running and
    // would skip these two steps. They are done by hand to begin the backoff run and note the
    // outages.
    backoff_.runStarted();
    runOutages_ = audioOutages();
    setState(ActiveChannelState::running);
  }
  // Taken before the helper is launched. If the helper is later ended by SIGKILL, runStream()
  // hands the mark to killedForMemory() to learn whether lack of memory was the cause.
  if (context_->helperMemory) memoryMark_ = context_->helperMemory->mark();

  // Another program can still take the port before the helper opens it. runStream() then sees the
  // portTaken error and goes through startOnAnotherPort(), which comes back here for a fresh
  // search.
  const auto port = co_await PortUtility::findAvailablePort(context_->ports, PortTracker::Never{},
                                                            asio::use_awaitable);
  if (run != run_) co_return Result{};  // stopped while looking
  if (!port) {
    log_->error("Unable to get a port for speech server assignment. Unable to create channel: {}", name(channel_));
    const auto error = SpeechChannelError::of(SpeechChannelError::Kind::noPortAvailable);
    ++run_;
    setState(ActiveChannelState::stopped, error.description());
    co_return tl::unexpected(error);
  }
  if (takenPort) {
    log_->info("Port {} was taken by another program; the speech helper of channel '{}' tries port {}", *takenPort,
               name(channel_), *port);
  } else {
    log_->debug("Creating server for speech channel {} on port {}.", name(channel_), *port);
  }
  if (client_) {
    log_->error("Shutting down orphaned client before creating new one");
    auto orphan = std::move(client_);
    co_await orphan->shutdown(Clock::now() + context_->clientOptions.stopBound);
  }
  auto client = SpeechClient::launch(context_->runtime, *port, engineIdentifier, context_->clientOptions);
  if (!client) {
    const auto error = SpeechChannelError::helper(client.error());
    log_->error("Unable to start the speech helper for channel {}: {}", name(channel_),
                error.description().toStdString());
    ++run_;
    setState(ActiveChannelState::stopped, error.description());
    co_return tl::unexpected(error);
  }
  // Set before the two tasks are spawned, because both compare their own client with client_ to
  // find out whether they still serve the current helper.
  client_ = *client;
  publishHelper();
  asio::co_spawn(strand(), runStream(shared_from_this(), run, client_, configuration), asio::detached);
  // The place in the start queue goes to its own task. This start can return at once, while the
  // place stays taken until the helper has connected or its time is up.
  asio::co_spawn(strand(), holdStartPlace(shared_from_this(), std::move(place), client_), asio::detached);
  co_return Result{};
}

// Looks every 100 ms whether the helper has connected, and gives up when the client is replaced or
// helperStartHold has passed. The time limit matters because a helper that hangs would otherwise
// keep its place and hold up other channels. Giving up ends only the hold, not the helper.
asio::awaitable<void> ActiveChannel::holdStartPlace(std::shared_ptr<ActiveChannel> self, StartGate::Slot place,
                                                    std::shared_ptr<SpeechClient> client) {
  const auto until = Clock::now() + self->context_->recovery.helperStartHold;
  asio::steady_timer poll(self->strand());
  while (self->client_ == client && !client->isConnected() && Clock::now() < until) {
    poll.expires_after(std::chrono::milliseconds(100));
    boost::system::error_code ignored;
    co_await poll.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  // A connection already counts as an answer, before any text arrives. It proves that the port
  // worked, so the count of taken ports in a row starts again at 0.
  if (self->client_ == client && client->isConnected()) {
    self->backoff_.answered();
    self->takenPorts_ = 0;
  }
  place.release();
}

// ---------------------------------------------------------------- runs

asio::awaitable<void> ActiveChannel::runLocal(std::shared_ptr<ActiveChannel> self, std::uint64_t run,
                                              SpeechRecognizerConfiguration configuration) {
  // Runs from the recogniser's start to its end. The self parameter is not used by name; it keeps
  // the channel alive while this coroutine works on its members.
  log_->debug("start local task beginning");
  std::shared_ptr<SpeechRecognizer> recognizer = makeSpeechRecognizer(configuration.speechEngine, context_->recognizers);
  log_->info("Created speech recognizer type: {}", dynamic_cast<Apple26SpeechRecognizer*>(recognizer.get())
                                                       ? "Apple26SpeechRecognizer"
                                                       : "AppleSpeechRecognizer");
  recognizer_ = recognizer;
  auto started = co_await recognizer->start(configuration);
  if (run != run_) {
    // Stopped while starting: the stop found no recogniser to end, so end it here.
    co_await recognizer->stop();
    co_return;
  }
  if (!started) {
    log_->error("Local client responded with an error. {}", started.error().description().toStdString());
    log_->debug("start local task ended");
    recognizer_.reset();
    co_await endRun(run, started.error().description());
    co_return;
  }
  auto stream = *started;
  backoff_.answered();
  // The stream of a local recogniser brings no message of its own for this, so a successful start
  // stands for a ready model. A helper sends kModelReady instead.
  setModelReady();
  std::optional<QString> failure;
  for (;;) {
    boost::system::error_code ec;
    auto result = co_await stream->asyncNext(asio::redirect_error(asio::use_awaitable, ec));
    // Checked before the result is used, so text that arrives after a stop or restart does not
    // reach the transcript through this run.
    if (run != run_ || ec) break;
    if (!result) {
      // An empty result marks the end of the stream. Only an error stored in the stream makes it a
      // failure; without one, endRun() gets the general text below.
      if (auto error = stream->error()) {
        log_->error("Local client responded with an error. {}", error->description().toStdString());
        failure = error->description();
      }
      break;
    }
    // Such a result reports the state of the input, not speech, so it is not handed over as an
    // entry.
    if (result->noInput) {
      setNoInput(*result->noInput);
      continue;
    }
    // Awaited before the next result is read, so the results of one run are handed over one after
    // the other, in the order they came.
    co_await handOver(result->text, result->inProgress, result->timestamp);
  }
  log_->debug("start local task ended");
  // With an outdated number, the recogniser member and the status already belong to a later
  // operation, and this run must not schedule a retry.
  if (run == run_) {
    recognizer_.reset();
    co_await recognizer->stop();
    co_await endRun(run, failure ? failure : std::optional<QString>(QStringLiteral("The recogniser ended")));
  }
}

asio::awaitable<void> ActiveChannel::runStream(std::shared_ptr<ActiveChannel> self, std::uint64_t run,
                                               std::shared_ptr<SpeechClient> client,
                                               SpeechRecognizerConfiguration configuration) {
  const auto description = configuration.description().toStdString();
  log_->debug("will run stream for channel {} on port {}", name(channel_), client->port());
  log_->debug("Starting stream for channel: {} configuration: {}", name(channel_), description);
  auto stream = co_await client->startStream(configuration);
  std::optional<QString> failure;
  bool portTaken = false;
  // A break inside the switch leaves only the switch. It is the failure text set by a shutdown
  // message that ends this loop.
  while (!failure) {
    boost::system::error_code ec;
    auto response = co_await stream->asyncNext(asio::redirect_error(asio::use_awaitable, ec));
    if (run != run_ || ec) break;
    if (!response) {
      if (auto error = stream->error(); error && error->kind == SpeechClientError::Kind::portTaken) {
        portTaken = true;
        failure = error->description();
      } else if (error) {
        log_->error("Client responded with an error. {}", error->description().toStdString());
        failure = error->description();
      }
      break;
    }
    // Any response shows that the helper works, not just a transcription, so this stands ahead of
    // the switch.
    backoff_.answered();
    switch (response->response_type_case()) {
      case speech_input::SpeechDataResponse::kTranscription: {
        const auto& transcription = response->transcription();
        QString text = QString::fromStdString(transcription.text());
        co_await handOver(text, transcription.in_progress(), transcription.timestamp());
        break;
      }
      case speech_input::SpeechDataResponse::kInputState: setNoInput(response->input_state().no_input()); break;
      case speech_input::SpeechDataResponse::kModelReady: setModelReady(); break;
      case speech_input::SpeechDataResponse::kShutdown: {
        // The helper gave up (its capture failed, its device went): the run ends and comes back.
        const auto reason = response->shutdown().reason();
        log_->debug("Shutdown requested. {}", reason);
        failure = QString::fromStdString(reason);
        break;
      }
      default: log_->error("Unknown response type."); break;
    }
  }
  log_->debug("Stream ended for channel: {} configuration: {}", name(channel_), description);
  if (run == run_) {
    // The helper ended or its call failed: the channel starts again after a while.
    if (client_ == client) {
      // Emptied before the await, so a stop that comes in while the helper shuts down does not
      // shut down the same client a second time.
      client_.reset();
      co_await client->shutdown(Clock::now() + context_->clientOptions.stopBound);
    }
    // The number is compared again because the shutdown above may have let a stop or restart in. A
    // taken port has its own way back and does not pass through endRun() with its backoff.
    if (run == run_ && portTaken) {
      co_await startOnAnotherPort(client->port());
      co_return;
    }
    // Killed by the kernel for lack of memory: starting it again at once would only be killed again.
    if (run == run_ && client->endSignal() == SIGKILL && context_->helperMemory &&
        context_->helperMemory->killedForMemory(memoryMark_)) {
      // This way also avoids endRun(): the backoff is not charged, and the next try comes after
      // the fixed memory poll interval.
      ++run_;
      waitForMemory(QStringLiteral("Not enough memory: the system ended this channel's speech helper for lack of "
                                   "memory. It starts again when memory is free."));
      co_return;
    }
    co_await endRun(run, failure ? failure : std::optional<QString>(QStringLiteral("The speech helper ended its stream")));
  } else if (failure && state_ == ActiveChannelState::stopped) {
    std::lock_guard lock(statusMutex_);
    status_.error = failure;
  }
}

asio::awaitable<void> ActiveChannel::startOnAnotherPort(SpeechClient::Port taken) {
  // Ends the run whose port was taken. If the channel stops below, nothing waiting under the old
  // number can revive it.
  ++run_;
  // Counts ports taken in a row. With portTries at 3, the first and second taken port lead to
  // another try, and the third stops the channel.
  if (++takenPorts_ >= context_->recovery.portTries) {
    const auto error = SpeechChannelError::of(SpeechChannelError::Kind::noPortAvailable);
    log_->error("Channel '{}' stops: the last {} ports given to its speech helper were all taken by other programs",
                name(channel_), takenPorts_);
    // Reset after the log line has used it, so a later start by the owner has the full number of
    // tries again.
    takenPorts_ = 0;
    setState(ActiveChannelState::stopped, error.description());
    co_return;
  }
  // Neither the channel nor its helper failed: no backoff, no failure counted.
  setState(ActiveChannelState::reconnecting);
  // The state had to leave running first, since startOnStrand() returns at once for a running
  // channel. The old port is passed on for the log message only.
  auto started = co_await startOnStrand(taken);
  if (!started) {
    log_->error("Channel '{}' could not start again: {}", name(channel_), started.error().description().toStdString());
  }
}

// Without a device watch the count stays 0, so comparing two counts does not show an outage.
std::uint64_t ActiveChannel::audioOutages() const { return context_->devices ? context_->devices->outages() : 0; }

asio::awaitable<bool> ActiveChannel::audioWentDuringRun() {
  // Three signs count: the number of outages changed since the run began, the device is missing
  // now, or the audio server cannot be reached. The first also catches an outage that is already
  // over.
  const auto went = [this] {
    return audioOutages() != runOutages_ || !deviceInputs() ||
           (context_->devices && !context_->devices->serverReachable());
  };
  // A sign that is already there settles it without waiting. Otherwise the watch is asked to look
  // again, since a run can end before the watch has heard of the loss. The wait is limited by
  // kAudioLookBound, and the signs are then read afresh.
  if (went() || !context_->devices) co_return went();
  std::function<void(std::function<void()>)> look = [devices = context_->devices](std::function<void()> looked) {
    devices->lookAgain(std::move(looked));
  };
  co_await calledBack(strand(), std::move(look), kAudioLookBound);
  co_return went();
}

asio::awaitable<void> ActiveChannel::endRun(std::uint64_t run, std::optional<QString> error) {
  if (run != run_) co_return;
  // It comes back after 1, 2, 4 … s, and shows why meanwhile. A run ended by the audio server
  // or its device going is not the channel's failure: it does not lengthen the next wait.
  const bool audioWent = co_await audioWentDuringRun();
  if (run != run_) co_return;  // stopped or started again while the watch looked
  // Closes the ended run and gives the retry below a number of its own.
  ++run_;
  takenPorts_ = 0;
  const auto delay = audioWent ? backoff_.notCharged() : backoff_.failed();
  // Keeps the count from the start of a charged run. If the run began at 2 outages and the watch
  // reaches 3 only after this point, the next start sees 3 against 2 and forgives the failure. A
  // run that was not charged leaves nothing to forgive.
  failedAtOutages_ = audioWent ? std::nullopt : std::optional(runOutages_);
  if (audioWent) {
    log_->info("Channel '{}' ended as its audio went ({}); starting again in {} ms", name(channel_),
               error.value_or(QString()).toStdString(), delay.count());
  } else {
    log_->info("Channel '{}' ended on its own ({}); starting again in {} ms", name(channel_),
               error.value_or(QString()).toStdString(), delay.count());
  }
  {
    // Whoever sees it reconnecting sees why and for how long.
    std::lock_guard lock(statusMutex_);
    status_.error = std::move(error);
    status_.retryDelay = delay;
  }
  retryLater(ActiveChannelState::reconnecting, delay);
}

asio::awaitable<void> ActiveChannel::handOver(QString text, bool inProgress, double timestamp) {
  const auto date = dateOf(timestamp);
  const auto channelID = channel_.id;
  // The work captures copies and not the channel, so it does not depend on the channel's members
  // once it reaches the main thread.
  std::function<void()> work = [transcript = transcript_, date, text, inProgress, channelID] {
    // The guarded pointer turns null when the transcript is destroyed. It is tested here, at the
    // moment of use, and the text is then dropped.
    if (transcript) transcript->addOrUpdateEntry(date, text, inProgress, channelID, TranscriptEntrySource::audio);
  };
  co_await runOnMain(strand(), std::move(work));
}

// ---------------------------------------------------------------- stop, restart, update

asio::awaitable<void> ActiveChannel::stopOnStrand(Clock::time_point killAt, std::optional<QString> reason) {
  auto self = shared_from_this();
  log_->debug("Stopping channel");
  // Raised before the first await, so that runs, starts and retries resumed during the shutdown
  // find their number outdated and do not start the channel again.
  ++run_;
  takenPorts_ = 0;
  if (auto timer = std::move(retryTimer_)) timer->cancel();
  // Moving the pointer out empties the member before the await. holdStartPlace() then sees that
  // its client is no longer the current one and frees its place.
  if (auto client = std::move(client_)) co_await client->shutdown(killAt);
  if (auto recognizer = std::move(recognizer_)) co_await recognizer->stop();
  // Comes after the client was moved out, so port and process id vanish from the status as well.
  // Leaving the waiting state also drops a pending device wait.
  setState(ActiveChannelState::stopped, std::move(reason));
  log_->debug("finished stopping channel");
}

asio::awaitable<ActiveChannel::Result> ActiveChannel::restartOnStrand() {
  const auto id = channel_.id.toString(QUuid::WithoutBraces).toUpper().toStdString();
  log_->debug("restarting channel");
  log_->debug("stopping channel: {}", id);
  co_await stopOnStrand(Clock::now() + context_->clientOptions.stopBound);
  log_->debug("stopped channel: {}", id);
  log_->debug("starting channel: {}", id);
  // The stop has left the state at stopped, so this start is not skipped as already running.
  auto started = co_await startOnStrand();
  if (started) log_->debug("started channel: {}", id);
  co_return started;
}

asio::awaitable<ActiveChannel::Result> ActiveChannel::updateOnStrand(SpeechRecognizerConfiguration configuration) {
  log_->debug("will check configuration for update");
  if (configuration_ && *configuration_ == configuration) {
    log_->debug("Skipping configuration update for channel {}", name(channel_));
    // Running, on its way back by itself, or waiting for its device (the device list wakes
    // it): nothing to do. Owners hand over every channel at each device change of any device.
    if (state_ == ActiveChannelState::running || state_ == ActiveChannelState::reconnecting ||
        state_ == ActiveChannelState::waitingForDevice || state_ == ActiveChannelState::waitingForMemory) {
      co_return Result{};
    }
    // With the same configuration, a stopped channel is started again, so handing over an
    // unchanged configuration also serves to revive it.
    co_return co_await startOnStrand();
  }
  log_->debug("Updating server for speech channel: {}", name(channel_));
  // Replaced before the restart, because the start reads the engine, device, locale and input from
  // this member.
  configuration_ = std::move(configuration);
  co_return co_await restartOnStrand();
}

}  // namespace quorvel
