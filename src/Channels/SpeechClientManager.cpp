/*
 * Keeps the running local speech channels in step with the configuration handed over. Each
 * hand-over is posted to the core's strand, takes a new generation number and becomes a pass that
 * waits briefly, stops the channels no longer wanted, then updates or creates the rest in turn.
 * Raising the generation cancels older passes: they compare their own number with it and leave.
 * The channel table belongs to the strand, while a mutex-guarded mirror of it answers status
 * queries from other threads. Stopping blocks the caller until the channels have ended, unless the
 * runtime has already stopped.
 */
#include "Channels/SpeechClientManager.h"

#include "Channels/ActiveChannel.h"
#include "CommonHelpers/Actor.h"
#include "Diagnostics/Crashes.h"
#include "Logging/Logging.h"
#include "Transcript/Transcript.h"

#include <QStringList>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <unordered_map>

namespace quorvel {

namespace asio = boost::asio;

namespace {

// Both permission numbers must equal this before a pass starts or updates a channel.
constexpr int kAuthorized = 3;
// Lets a burst of hand-overs collapse into one pass. With hand-overs at 0 and 60 ms, the first
// wakes at 100 ms, finds a newer generation and leaves; the second goes on at 160 ms.
constexpr auto kPassDelay = std::chrono::milliseconds(100);

std::string braceFreeIdText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().toStdString(); }

template <typename Range>
std::string idsText(const Range& ids) {
  QStringList parts;
  for (const auto& id : ids) parts << QString::fromStdString(braceFreeIdText(id));
  return "[" + parts.join(QStringLiteral(", ")).toStdString() + "]";
}

bool isLocal(const CommunicationChannel& channel) { return std::holds_alternative<LocalAudioSource>(channel.source); }

// A channel without a device or an input has nothing to run: it gets no active channel.
bool hasInput(const CommunicationChannel& channel) {
  // std::get throws for any other kind of source, so only channels that have passed isLocal may
  // come here.
  const auto& source = std::get<LocalAudioSource>(channel.source);
  return source.device && source.channel;
}

}  // namespace

// A number outside 0 to 3 is kept in the text: 7 gives "Unknown - 7".
QString SpeechClientManager::microphonePermissionText(int status) {
  switch (status) {
    case 0: return QStringLiteral("Not Determined");
    case 1: return QStringLiteral("Restricted");
    case 2: return QStringLiteral("Denied");
    case 3: return QStringLiteral("Authorized");
    default: return QStringLiteral("Unknown - %1").arg(status);
  }
}

// Not interchangeable with the microphone's table: 1 and 2 are swapped, so 2 reads "Restricted"
// here and "Denied" there.
QString SpeechClientManager::speechPermissionText(int status) {
  switch (status) {
    case 0: return QStringLiteral("Not Determined");
    case 1: return QStringLiteral("Denied");
    case 2: return QStringLiteral("Restricted");
    case 3: return QStringLiteral("Authorized");
    default: return QStringLiteral("Unknown - %1").arg(status);
  }
}

// The manager's actor: its table and passes are touched only on its strand.
class SpeechClientManager::Core : public Actor, public std::enable_shared_from_this<Core> {
 public:
  // The base class is initialised before the members, so it reads the runtime from the context
  // before context_ takes the pointer over.
  Core(Transcript& transcript, std::shared_ptr<const SpeechChannelContext> context)
      : Actor(context->runtime),
        context_(std::move(context)),
        transcript_(&transcript),
        log_(Logging::logger("Speech Client Manager")),
        passEnded_(strand()) {
    // This timer serves as a signal, not a clock: it never expires by itself, and cancel() wakes
    // whoever waits on it.
    passEnded_.expires_at(asio::steady_timer::time_point::max());
    log_->debug("Created speech client manager");
  }

  void schedule(QList<CommunicationChannel> channels, std::optional<LocaleIdentifier> defaultLocale,
                SpeechEngine engine) {
    // The posted call owns the core through `self`, so the core is still there when the call runs,
    // even if the manager has gone.
    post([self = shared_from_this(), channels = std::move(channels), defaultLocale, engine]() mutable {
      self->scheduleOnStrand(std::move(channels), std::move(defaultLocale), engine);
    });
  }

  // Blocks the calling thread. It must not be called from the strand, because the coroutine it
  // waits for needs that strand to run.
  void stopAll(Deadline deadline) {
    // Quitting stopped the channels before the runtime; a stopped runtime would never answer.
    if (ActorRuntime::stopped(strand())) return;
    std::promise<void> done;
    auto finished = done.get_future();
    // The handler also runs when the coroutine ends with an exception, so the caller is released
    // in that case too.
    asio::co_spawn(strand(), stopAllOnStrand(deadline),
                   [&done](std::exception_ptr) { done.set_value(); });
    // Helpers get until the deadline, then are killed and reaped; never wait for ever.
    if (finished.wait_until(deadline + std::chrono::seconds(8)) != std::future_status::ready) {
      // The destructor's deadline lies 2 s ahead; with the 8 s of grace, this line is reached
      // after about 10 s.
      log_->error("Speech channels did not stop in time");
      // The coroutine still refers to `done`: keep waiting rather than leave it dangling.
      finished.wait();
    }
  }

  // Counts table entries, not running channels: one whose start failed stays in the table and
  // still counts.
  bool hasChannels() const {
    std::lock_guard lock(mirrorMutex_);
    return !mirror_.empty();
  }

  std::map<QUuid, ActiveChannelStatus> statuses() const {
    std::lock_guard lock(mirrorMutex_);
    std::map<QUuid, ActiveChannelStatus> result;
    // status() runs on the caller's thread with the mirror locked, so it must not call back into
    // anything that takes this lock.
    for (const auto& [id, channel] : mirror_) result[id] = channel->status();
    return result;
  }

  // One channel's state, without copying the others (every sidebar row asks for its own).
  std::optional<ActiveChannelStatus> status(const QUuid& id) const {
    std::lock_guard lock(mirrorMutex_);
    const auto found = mirror_.find(id);
    // None means the channel is not in the table: it has no input, was removed, or no pass has
    // reached it yet.
    if (found == mirror_.end()) return std::nullopt;
    return found->second->status();
  }

  std::uint64_t completedPasses() const { return completedPasses_.load(); }

 private:
  using Channels = QList<CommunicationChannel>;

  void scheduleOnStrand(Channels channels, std::optional<LocaleIdentifier> defaultLocale, SpeechEngine engine) {
    Channels local;
    for (const auto& channel : channels) {
      if (isLocal(channel)) local.append(channel);
    }
    log_->info("Setting speech clients with engine: {}, requiresSubprocess: {}, local channels: {}",
               engine.identifier().toStdString(), engine.requiresSubprocess(), local.size());
    if (engine.isApple26() && !newerEngineAvailable()) {
      log_->error("Unsupported speech engine configured! Falling back to default engine.");
      // Starts over with the default engine and returns before a generation is taken, so the
      // refused engine costs none. The list is already filtered, and filtering it again keeps
      // every entry.
      scheduleOnStrand(std::move(local), std::move(defaultLocale), SpeechEngine::apple());
      return;
    }
    // Older passes are cancelled from here on, before the new one is even spawned: their next
    // comparison with generation_ fails.
    const auto generation = ++generation_;
    asio::co_spawn(strand(),
                   configurationTask(shared_from_this(), generation, std::move(local), std::move(defaultLocale), engine),
                   asio::detached);
  }

  bool newerEngineAvailable() const {
    return context_->recognizers ? context_->recognizers->system.isNewerSpeechEngineAvailable()
                                 : SystemCapabilities().isNewerSpeechEngineAvailable();
  }

  // `self` keeps the core alive from the moment the pass is spawned, not only once it has begun.
  asio::awaitable<void> configurationTask(std::shared_ptr<Core> self, std::uint64_t generation, Channels channels,
                                          std::optional<LocaleIdentifier> defaultLocale, SpeechEngine engine) {
    asio::steady_timer delay(strand(), kPassDelay);
    // Cancelling a timer ends the wait with an error. Redirected into this variable, it does not
    // throw out of the coroutine, and the loop's own conditions decide what happens next.
    boost::system::error_code ignored;
    co_await delay.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    // One pass at a time: a newer hand-over waits for the running pass, which leaves at its next channel.
    while (passRunning_ && generation == generation_) {
      // Cancelling wakes all waiters at once. If passes 2 and 3 wait for pass 1, both wake: 2 sees
      // generation 3 and leaves, 3 finds no pass running and goes on.
      co_await passEnded_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    if (generation != generation_) {
      log_->debug("Configuration task cancelled before execution");
      co_return;
    }
    // There is no co_await between the last test of this flag and this line, so no other pass can
    // slip in between on the strand.
    passRunning_ = true;
    // The callee takes references to this coroutine's parameters; they stay valid because this
    // frame waits for it to finish.
    co_await configureChannels(generation, channels, defaultLocale, engine);
    // A pass a newer hand-over cut short left channels for that one to start: no mismatch.
    if (generation == generation_) checkClientState(channels);
    // Woken waiters test this flag again and would go back to waiting if it were still set.
    passRunning_ = false;
    // Also counts a pass that ended early for want of permissions or because of a newer hand-over.
    // A pass that left before it began running is not counted.
    ++completedPasses_;
    passEnded_.cancel();
  }

  asio::awaitable<void> configureChannels(std::uint64_t generation, const Channels& channels,
                                          const std::optional<LocaleIdentifier>& defaultLocale,
                                          const SpeechEngine& engine) {
    std::vector<QUuid> ids;
    for (const auto& channel : channels) {
      if (hasInput(channel)) ids.push_back(channel.id);
    }
    log_->debug("Set channel configurations. {}", idsText(ids));

    if (engine.isApple26() && newerEngineAvailable() && context_->recognizers) {
      co_await prepareReservations(channels, defaultLocale);
    }

    const std::set<QUuid> wanted(ids.begin(), ids.end());
    // Holds its own references, so the channels stay alive through their stop() after they have
    // left the table and the mirror.
    std::vector<std::pair<QUuid, std::shared_ptr<ActiveChannel>>> removed;
    for (const auto& [id, channel] : activeChannels_) {
      if (!wanted.contains(id)) removed.emplace_back(id, channel);
    }
    std::vector<QUuid> removedIDs;
    for (const auto& entry : removed) removedIDs.push_back(entry.first);
    log_->debug("Removing active channel keys: {}", idsText(removedIDs));
    // Taken out before the first wait below, so status queries no longer list a channel that is
    // being stopped.
    for (const auto& id : removedIDs) activeChannels_.erase(id);
    updateMirror();
    for (const auto& [id, channel] : removed) {
      log_->debug("Will stop active channel: {}", braceFreeIdText(id));
      // Each stop is awaited, so all removed channels have finished stopping before the first new
      // one starts.
      co_await channel->stop();
      log_->debug("Did stop active channel: {}", braceFreeIdText(id));
    }

    // Checked after the removals: without permissions, unwanted channels are still stopped, while
    // those kept in the table are left as they are.
    const auto [microphone, speech] = context_->permissions ? context_->permissions() : std::pair{kAuthorized, kAuthorized};
    if (microphone != kAuthorized || speech != kAuthorized) {
      log_->error("Unable to configure speech client for channel. Missing permissions. Audio: {} Speech: {}",
                  microphonePermissionText(microphone).toStdString(), speechPermissionText(speech).toStdString());
      co_return;
    }

    log_->debug("Will configure {} local channels. Starting Count: {}", channels.size(), activeChannels_.size());
    // One line for all channels without an input, not two per channel: a large configuration
    // of unassigned channels would flood the log and hold up a quit.
    if (const auto unassigned = channels.size() - static_cast<qsizetype>(ids.size()); unassigned > 0) {
      log_->debug("Skipping {} channel(s) without a device or channel index", unassigned);
    }
    for (const auto& channel : channels) {
      // The generation can change whenever a co_await gives up the strand, so it is compared
      // before each channel. If a hand-over arrives during the third channel's start, that start
      // is completed and the fourth is left to the newer pass.
      if (generation != generation_) {
        log_->debug("Configuration task cancelled, stopping channel setup");
        break;
      }
      if (!hasInput(channel)) continue;
      auto configured = co_await configureSpeechClient(channel, defaultLocale, engine);
      if (!configured) {
        // One channel's failure does not end the pass; the next channels are still configured.
        log_->error("Error configuring speech client for channel {}: {}", channel.name.toStdString(),
                    configured.error().description().toStdString());
      }
    }
    log_->debug("Did configure {} local channels. Ending Count: {}", channels.size(), activeChannels_.size());
  }

  asio::awaitable<void> prepareReservations(const Channels& channels,
                                            const std::optional<LocaleIdentifier>& defaultLocale) {
    // The locales the channels' runs will reserve, by the one locale rule; a channel whose
    // language has no model reserves nothing.
    // Each language is looked up once: resolving reads the disk, and thousands of channels
    // share a handful of languages.
    std::set<QString> wanted;
    // Three channels, two set to one language and one without its own, give two lookups when the
    // default is a different language.
    for (const auto& channel : channels) {
      if (channel.speechLocale) {
        wanted.insert(channel.speechLocale->identifier);
      } else {
        wanted.insert(defaultLocale ? defaultLocale->identifier : QString());
      }
    }
    const auto& catalog = context_->recognizers->catalog;
    // A second set, because different identifiers may resolve to the same locale, which is then
    // asked for once.
    std::set<QString> locales;
    for (const auto& identifier : wanted) {
      if (auto resolved = catalog.resolve(identifier)) locales.insert(*resolved);
    }
    if (locales.empty()) co_return;
    log_->debug("Preparing locale reservations for {} unique locale(s)", locales.size());
    co_await context_->recognizers->reservations->prepare(std::move(locales));
  }

  // `channel` has an input (hasInput).
  asio::awaitable<ActiveChannel::Result> configureSpeechClient(const CommunicationChannel& channel,
                                                               const std::optional<LocaleIdentifier>& defaultLocale,
                                                               const SpeechEngine& engine) {
    const auto id = braceFreeIdText(channel.id);
    log_->debug("Configure speech client for channel: {}", id);
    const auto& source = std::get<LocalAudioSource>(channel.source);
    // An input the device lacks is the channel's own error, shown on it (ActiveChannel).
    std::optional<QString> locale;
    // The channel's own language wins over the default; with neither, the configuration is given
    // no locale.
    if (channel.speechLocale) {
      locale = channel.speechLocale->identifier;
    } else if (defaultLocale) {
      locale = defaultLocale->identifier;
    }
    SpeechRecognizerConfiguration configuration(source.device->identifier, static_cast<int>(source.channel->index),
                                                locale, engine);

    if (auto existing = activeChannels_.find(channel.id); existing != activeChannels_.end()) {
      // A copy, because update() can give up the strand and a stop may empty the table meanwhile.
      // The iterator is not used after that point.
      auto active = existing->second;
      log_->debug("Start updating existing speech client. {}", id);
      auto updated = co_await active->update(configuration);
      if (updated) log_->debug("End updating existing speech client. {}", id);
      co_return updated;
    }
    log_->debug("Start creating new speech client. {}", id);
    auto active = ActiveChannel::create(context_, channel, configuration, transcript_);
    // Entered before the start is awaited, so a stop that comes during the start finds the channel
    // and ends it. After a failed start the entry stays, its status can be queried, and the next
    // pass updates it instead of creating another.
    activeChannels_[channel.id] = active;
    {
      // One entry, not a copy of the table: a pass over n channels stays linear.
      std::lock_guard lock(mirrorMutex_);
      mirror_[channel.id] = active;
    }
    auto started = co_await active->start();
    if (started) log_->debug("End creating new speech client. {}", id);
    co_return started;
  }

  asio::awaitable<void> stopAllOnStrand(Deadline deadline) {
    auto self = shared_from_this();
    log_->debug("Client manager - stop all active clients");
    Crashes::report(Crashes::Function{});
    // A pass still waiting or running must not start channels again after this.
    ++generation_;
    // Taking the whole table keeps the channels alive here until they have stopped. A second stop,
    // such as the destructor's after stopAllActiveClients, finds the table empty and stops nothing
    // twice.
    auto taken = std::exchange(activeChannels_, {});
    updateMirror();
    // All at once, so one stubborn helper does not hold up the others' ends.
    std::size_t remaining = taken.size();
    asio::steady_timer allStopped(strand());
    allStopped.expires_at(asio::steady_timer::time_point::max());
    for (const auto& [id, channel] : taken) {
      // The handler refers to variables of this frame, which stays until the count is zero. A stop
      // that ends with an exception is counted down as well.
      asio::co_spawn(strand(), channel->stop(deadline), [&remaining, &allStopped](std::exception_ptr) {
        if (--remaining == 0) allStopped.cancel();
      });
    }
    // The count is tested before each wait, since a cancel that comes before the wait would wake
    // nobody. With no channels there is no wait at all.
    boost::system::error_code ignored;
    while (remaining > 0) co_await allStopped.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    log_->debug("Active clients stopped: {} channels; {} errors", taken.size(), 0);
    checkClientState({});
  }

  void checkClientState(const Channels& expected) {
    std::set<QUuid> wanted;
    for (const auto& channel : expected) {
      if (hasInput(channel)) wanted.insert(channel.id);
    }
    std::set<QUuid> actual;
    for (const auto& [id, channel] : activeChannels_) actual.insert(id);
    // A channel whose start failed is still in the table and so is no mismatch; a new one not
    // created for want of permissions is.
    if (wanted != actual) {
      log_->error("Speech client state mismatch. Expected: {}, Actual: {}", idsText(wanted), idsText(actual));
    }
  }

  // Rebuilds the whole mirror, at a cost that grows with the table. Call it on the strand after
  // removing entries; a single added channel is entered directly by configureSpeechClient.
  void updateMirror() {
    std::lock_guard lock(mirrorMutex_);
    mirror_ = Mirror(activeChannels_.begin(), activeChannels_.end());
  }

  const std::shared_ptr<const SpeechChannelContext> context_;
  // Does not own the transcript, and reads as null once that has been destroyed.
  const QPointer<Transcript> transcript_;
  std::shared_ptr<spdlog::logger> log_;
  // Needs no lock because only the strand touches it; other threads read mirror_ instead.
  std::map<QUuid, std::shared_ptr<ActiveChannel>> activeChannels_;
  // The number of the latest hand-over or stop. A pass carrying a different number has been
  // superseded.
  std::uint64_t generation_ = 0;
  bool passRunning_ = false;
  asio::steady_timer passEnded_;
  std::atomic<std::uint64_t> completedPasses_{0};

  // Sidebar rows look their channel up every few seconds: a hash beats QUuid's slow ordering.
  struct UuidHash {
    std::size_t operator()(const QUuid& id) const noexcept { return qHash(id); }
  };
  using Mirror = std::unordered_map<QUuid, std::shared_ptr<ActiveChannel>, UuidHash>;
  // Guards mirror_ alone; mutable so that the const queries can lock it.
  mutable std::mutex mirrorMutex_;
  Mirror mirror_;
};

SpeechClientManager::SpeechClientManager(Transcript& transcript, std::shared_ptr<const SpeechChannelContext> context)
    : core_(std::make_shared<Core>(transcript, std::move(context))) {}

// Passes own the core, so it may outlive the manager; stopping here ends their work first. The
// destroying thread waits for that.
SpeechClientManager::~SpeechClientManager() {
  // Also when nothing runs yet: a pass still waiting must not start channels after the manager is gone.
  core_->stopAll(std::chrono::steady_clock::now() + std::chrono::seconds(2));
}

void SpeechClientManager::setSpeechClients(const QList<CommunicationChannel>& channels,
                                           const std::optional<LocaleIdentifier>& defaultLocale,
                                           const SpeechEngine& engine, const std::optional<AudioDeviceDescriptor>&) {
  // Returns before any channel has changed, as the pass runs later on the strand. Errors of a
  // channel show up in its status and the log, not here.
  core_->schedule(channels, defaultLocale, engine);
}

void SpeechClientManager::stopAllActiveClients(Deadline deadline) { core_->stopAll(deadline); }

std::map<QUuid, ActiveChannelStatus> SpeechClientManager::channelStatuses() const { return core_->statuses(); }

std::uint64_t SpeechClientManager::completedPasses() const { return core_->completedPasses(); }

std::optional<SpeechChannelCondition> SpeechClientManager::channelCondition(const QUuid& channelID) const {
  const auto found = core_->status(channelID);
  // None stands for "nothing to report", so callers cannot tell an unknown channel from one that
  // is idle, running normally or stopped without an error.
  if (!found) return std::nullopt;
  const auto& status = *found;
  using Kind = SpeechChannelCondition::Kind;
  switch (status.state) {
    case ActiveChannelState::reconnecting:
      return SpeechChannelCondition{Kind::reconnecting,
                                    status.error ? QStringLiteral("Reconnecting: %1").arg(*status.error)
                                                 : QStringLiteral("Reconnecting")};
    case ActiveChannelState::waitingForDevice:
      return SpeechChannelCondition{Kind::waitingForDevice, status.error.value_or(QStringLiteral("Waiting for the audio device"))};
    case ActiveChannelState::waitingForMemory:
      return SpeechChannelCondition{Kind::waitingForMemory, status.error.value_or(QStringLiteral("Not enough memory"))};
    case ActiveChannelState::stopped:
      // Only an error makes a stopped channel a failed one.
      if (status.error) return SpeechChannelCondition{Kind::failed, *status.error};
      return std::nullopt;
    case ActiveChannelState::running:
      if (status.noInput) {
        return SpeechChannelCondition{Kind::noInput, QStringLiteral("No audio: the input delivers nothing, not even "
                                                                    "silence. Check the device and the sound server.")};
      }
      return std::nullopt;
    case ActiveChannelState::idle: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quorvel
