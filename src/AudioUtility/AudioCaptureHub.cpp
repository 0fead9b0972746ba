/*
 * Fans one capture per device out to its subscribers, with the device map reached through the
 * actor's strand. The capture callback pushes buffers into the device's CaptureStream; readNext
 * takes them off one at a time on the strand, handleBuffer converts each for the subscribers, and
 * the results go into the subscribers' own streams. An entry in devices_ stands for an open
 * capture: ensureDeviceState adds it once the capture has started, and erasing it ends both the
 * reading and the session. A consumer leaving, a failed conversion and the capture's own end lead
 * to that erasure once no subscriber is left.
 */
#include "AudioUtility/AudioCaptureHub.h"

#include "AudioUtility/AudioDeviceProperties.h"
#include "AudioUtility/AudioInputDelegate.h"
#include "AudioUtility/AudioRuntime.h"
#include "Logging/Logging.h"
#include "Platform/Audio/PulseAudioSystem.h"

#include <boost/asio/bind_executor.hpp>

#include <atomic>
#include <future>
#include <vector>

namespace quorvel {

namespace {
// Bounds the stream between a device's capture callback and the strand; there is one per captured
// device.
constexpr std::size_t kCaptureStreamCapacity = 1000;
// Bounds the stream a consumer reads from. Each subscriber has its own, so one consumer's backlog
// takes no room from another's.
constexpr std::size_t kSubscriberStreamCapacity = 100;

std::string text(const QString& value) {
  return value.toStdString();
}
}  // namespace

// Everything one capture needs; destroying it is how a capture is stopped. The cancelled flag is
// shared because a pending read can outlive this object and still has to learn that it is gone.
struct AudioCaptureHub::DeviceState {
  std::map<QUuid, Subscriber> subscribers;
  std::shared_ptr<CaptureStream> captureStream;
  std::unique_ptr<CaptureSession> session;
  std::optional<std::uint32_t> lastChannelCount;
  std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);

  // Cancels the reading of the capture stream first, then stops the capture.
  ~DeviceState() {
    *cancelled = true;
    // The flag is raised before this call so that a read completing from here on finds it true and
    // leaves without touching the hub.
    if (captureStream) captureStream->cancelWaiting();
    if (session) session->stop();
  }
};

AudioCaptureHub::AudioCaptureHub(ActorRuntime& runtime, std::shared_ptr<AudioSystem> system)
    : Actor(runtime), system_(std::move(system)), log_(Logging::logger("Audio Capture Hub")) {}

// Defined here, where DeviceState is complete: the map's unique_ptr could not delete it from the
// header.
AudioCaptureHub::~AudioCaptureHub() = default;

// The private constructor rules out make_shared. The hub must be owned by a shared_ptr, since
// starting, reading and removing use shared_from_this or weak_from_this.
std::shared_ptr<AudioCaptureHub> AudioCaptureHub::create(ActorRuntime& runtime, std::shared_ptr<AudioSystem> system) {
  return std::shared_ptr<AudioCaptureHub>(new AudioCaptureHub(runtime, std::move(system)));
}

namespace {
// Set once, when the shared hub is made; read when quitting.
std::atomic<AudioCaptureHub*> sharedHub{nullptr};
}  // namespace

std::shared_ptr<AudioCaptureHub> AudioCaptureHub::shared() {
  static auto* hub = [] {
    auto* made = new std::shared_ptr<AudioCaptureHub>(create(audioActorRuntime(), PulseAudioSystem::shared()));
    // stopShared reads this pointer instead of calling shared(), so quitting does not create a hub
    // that was never used.
    sharedHub = made->get();
    return made;
  }();
  return *hub;
}

void AudioCaptureHub::stopShared() {
  // The runtime's threads are gone: the strand's state is this thread's alone (see runSync).
  if (auto* hub = sharedHub.load()) hub->runSync([hub] { hub->devices_.clear(); });
}

AudioCaptureHub::StartResult AudioCaptureHub::startStreamAndWait(const QString& deviceIdentifier,
                                                                 std::int64_t channelIndex, int bitDepth,
                                                                 bool isFloat, const AudioFormat& format) {
  return runSync([&] { return startStreamOnStrand(deviceIdentifier, channelIndex, bitDepth, isFloat, format); });
}

// Runs on the strand. The subscriber is registered only after the device state exists, so a
// refusal leaves nothing to undo. The channel index is not checked here; handleBuffer compares it
// with the channel count of each buffer.
AudioCaptureHub::StartResult AudioCaptureHub::startStreamOnStrand(const QString& deviceIdentifier,
                                                                  std::int64_t channelIndex, int bitDepth,
                                                                  bool isFloat, const AudioFormat& format) {
  log_->debug("start stream for device: {}, channel: {}", text(deviceIdentifier), channelIndex);
  const QUuid id = QUuid::createUuid();
  auto stream = std::make_shared<AudioPayloadStream>(kSubscriberStreamCapacity);
  auto state = ensureDeviceState(deviceIdentifier, bitDepth, isFloat);
  if (!state) return tl::unexpected(state.error());
  (*state)->subscribers.emplace(id, Subscriber{id, channelIndex, format, stream, nullptr});

  // Whichever way the consumer lets go, the subscriber is removed on the strand.
  std::weak_ptr<AudioCaptureHub> weakHub = weak_from_this();
  // Holds the hub weakly, so a subscription may outlive it; with the hub gone there is no entry
  // left to remove.
  auto onRelease = [weakHub, deviceIdentifier, id] {
    Logging::logger("Audio Capture Hub")->debug("AudioInput continuation for device {} terminated", text(deviceIdentifier));
    if (auto hub = weakHub.lock()) hub->removeSubscriber(id, deviceIdentifier);
  };
  return std::make_unique<AudioSubscription>(id, std::move(stream), std::move(onRelease));
}

// Returns the running capture's state or opens a capture. The pointer stays valid until stopDevice
// erases the entry, even while other devices are added, because the map holds the states through
// unique_ptr.
tl::expected<AudioCaptureHub::DeviceState*, AudioInputError> AudioCaptureHub::ensureDeviceState(
    const QString& deviceIdentifier, int bitDepth, bool isFloat) {
  log_->debug("ensure device state for {}", text(deviceIdentifier));
  if (auto it = devices_.find(deviceIdentifier); it != devices_.end()) return it->second.get();

  log_->debug("make capture stream for device: {}", text(deviceIdentifier));
  auto device = AudioDeviceProperties::captureDevice(*system_, deviceIdentifier);
  if (!device) return tl::unexpected(AudioInputError::notListed(*system_, deviceIdentifier));
  const std::uint32_t channelCount = AudioDeviceProperties::inputChannelCount(*device);
  // Refused here, before the audio server is asked for a stream.
  if (channelCount == 0) return tl::unexpected(AudioInputError::invalidChannelCount(device->localizedName));
  const auto sampleType = AudioFormat::sampleTypeFor(bitDepth, isFloat);
  if (!sampleType) {
    return tl::unexpected(AudioInputError::captureFailed(
        QStringLiteral("unsupported sample layout (%1-bit %2)").arg(bitDepth).arg(isFloat ? "float" : "integer")));
  }

  auto captureStream = std::make_shared<CaptureStream>(kCaptureStreamCapacity);
  // The handlers own the stream and the delegate but not the hub, so a capture callback never
  // reaches strand state directly.
  auto delegate = std::make_shared<AudioInputDelegate>([captureStream](AudioPcmBuffer buffer) {
    captureStream->push(std::move(buffer));
  });
  CaptureHandlers handlers;
  handlers.onSampleBuffer = [delegate](const CaptureSampleBuffer& sample) { delegate->captureOutput(sample); };
  // The reason given here is what handleCaptureFinished later reads through error().
  handlers.onEnded = [captureStream](const QString& reason) { captureStream->finish(reason); };
  // Opens all input channels at once, which lets later subscribers pick other channels without a
  // second capture.
  auto session = system_->startCapture(deviceIdentifier, CaptureSettings{channelCount, *sampleType}, std::move(handlers));
  if (!session) return tl::unexpected(AudioInputError::captureFailed(session.error()));
  ++capturesStarted_;

  auto state = std::make_unique<DeviceState>();
  state->captureStream = captureStream;
  state->session = std::move(*session);
  auto* raw = state.get();
  // Stored only after the start succeeded: a failed start leaves no entry, and the next request
  // tries again.
  devices_[deviceIdentifier] = std::move(state);
  readNext(deviceIdentifier, captureStream, raw->cancelled);
  return raw;
}

// Waits for one buffer and queues itself again after handling it, so a device has one read pending
// at a time and its buffers are handled in order.
void AudioCaptureHub::readNext(const QString& deviceIdentifier, std::shared_ptr<CaptureStream> stream,
                               std::shared_ptr<bool> cancelled) {
  std::weak_ptr<AudioCaptureHub> weakHub = weak_from_this();
  // Taken first because the next statement moves the shared pointer into the handler, which then
  // keeps the stream alive while it waits.
  auto* raw = stream.get();
  raw->asyncNext(boost::asio::bind_executor(
      strand(), [weakHub, deviceIdentifier, stream = std::move(stream), cancelled = std::move(cancelled)](
                    boost::system::error_code ec, std::optional<AudioPcmBuffer> buffer) mutable {
        // The flag decides, not a lookup in devices_: the same device may already be captured anew
        // under this identifier, and an old read must not feed it.
        if (*cancelled || ec) return;
        auto hub = weakHub.lock();
        if (!hub) return;
        if (!buffer) {
          hub->handleCaptureFinished(deviceIdentifier);
          return;
        }
        hub->handleBuffer(*buffer, deviceIdentifier);
        // Asked again because handleBuffer may just have stopped the device.
        if (!*cancelled) hub->readNext(deviceIdentifier, std::move(stream), std::move(cancelled));
      }));
}

void AudioCaptureHub::handleBuffer(const AudioPcmBuffer& buffer, const QString& deviceIdentifier) {
  auto it = devices_.find(deviceIdentifier);
  if (it == devices_.end()) return;
  DeviceState& state = *it->second;
  const std::uint32_t channelCount = buffer.format().channelCount;
  // The optional starts empty, so the first buffer is logged too; after that only a change is.
  if (state.lastChannelCount != channelCount) {
    log_->info("Input channel count changed: device={} channels={} sampleRate={} interleaved={}",
               text(deviceIdentifier), channelCount, buffer.format().sampleRate, buffer.format().interleaved);
    state.lastChannelCount = channelCount;
  }
  if (buffer.frameLength() == 0) {
    log_->error("Received empty audio buffer (0 frames) from device {}", text(deviceIdentifier));
    return;
  }
  // Works from a copy of the ids, because a failed conversion erases its subscriber from the map
  // during the loop.
  std::vector<QUuid> ids;
  ids.reserve(state.subscribers.size());
  for (const auto& [id, subscriber] : state.subscribers) ids.push_back(id);
  for (const QUuid& id : ids) {
    auto found = state.subscribers.find(id);
    if (found == state.subscribers.end()) continue;
    Subscriber& subscriber = found->second;
    // Compared with this buffer's count, which may differ from the last one's. With 2 channels,
    // indices 0 and 1 pass while -1 and 2 do not; the test also keeps the cast to unsigned below
    // in range.
    if (subscriber.channelIndex < 0 || subscriber.channelIndex >= static_cast<std::int64_t>(channelCount)) {
      log_->error("Channel index {} out of range for device {} with {} channels", subscriber.channelIndex,
                  text(deviceIdentifier), channelCount);
      subscriber.stream->push(AudioInputStop{});
      continue;
    }
    // The map has one entry, so the subscriber's format must have one channel, or no converter can
    // be made and the subscriber is dropped below. Each subscriber keeps its own converter, since
    // resampling carries state from buffer to buffer.
    auto converted = convertPcmBuffer(buffer, subscriber.format, {static_cast<std::uint32_t>(subscriber.channelIndex)},
                                      subscriber.converter);
    if (converted) {
      subscriber.converter = std::move(converted->converter);
      // The resampler holds back its first few milliseconds; nothing to hand on yet.
      if (converted->buffer.frameLength() > 0) subscriber.stream->push(std::move(converted->buffer));
    } else if (converted.error() != AudioPcmBufferConvertError::noDataToConvert) {
      log_->error("Error converting buffer for channel {}: {}", subscriber.channelIndex,
                  text(description(converted.error())));
      // Only this subscriber ends; the others still get the buffer. The stop marker goes in ahead
      // of the finish so that it is the last thing queued.
      subscriber.stream->push(AudioInputStop{});
      subscriber.stream->finish();
      state.subscribers.erase(found);
    }
  }
  // Must stay last: it destroys the object that state refers to.
  if (state.subscribers.empty() && !ids.empty()) stopDevice(deviceIdentifier);
}

// Reached when the capture stream yields no further buffer without an error code, that is, after
// onEnded has finished it. All subscribers are told before the state is erased.
void AudioCaptureHub::handleCaptureFinished(const QString& deviceIdentifier) {
  log_->debug("handle capture finished for: {}", text(deviceIdentifier));
  auto it = devices_.find(deviceIdentifier);
  if (it == devices_.end()) return;
  if (auto reason = it->second->captureStream->error()) {
    log_->info("Capture of device {} ended: {}", text(deviceIdentifier), text(*reason));
  }
  for (auto& [id, subscriber] : it->second->subscribers) {
    subscriber.stream->push(AudioInputStop{});
    subscriber.stream->finish();
  }
  it->second->subscribers.clear();
  stopDevice(deviceIdentifier);
}

// Only posts the work, so a consumer may let go on any thread; the captured pointer keeps the hub
// alive until the task has run.
void AudioCaptureHub::removeSubscriber(QUuid id, QString deviceIdentifier) {
  post([self = shared_from_this(), id, deviceIdentifier = std::move(deviceIdentifier)] {
    self->removeSubscriberOnStrand(id, deviceIdentifier);
  });
}

void AudioCaptureHub::removeSubscriberOnStrand(QUuid id, const QString& deviceIdentifier) {
  log_->debug("remove subscriber for: {}", text(deviceIdentifier));
  auto it = devices_.find(deviceIdentifier);
  if (it == devices_.end()) return;
  // A late removal changes nothing: erasing an unknown id has no effect, and a device started
  // again meanwhile has subscribers of its own and keeps running.
  it->second->subscribers.erase(id);
  if (it->second->subscribers.empty()) stopDevice(deviceIdentifier);
}

// The DeviceState destructor does the actual stopping. An unknown identifier is ignored.
void AudioCaptureHub::stopDevice(const QString& deviceIdentifier) {
  log_->debug("stop device for: {}", text(deviceIdentifier));
  devices_.erase(deviceIdentifier);
}

std::size_t AudioCaptureHub::capturedDeviceCount() {
  return runSync([this] { return devices_.size(); });
}

std::size_t AudioCaptureHub::subscriberCount(const QString& deviceIdentifier) {
  return runSync([&] {
    auto it = devices_.find(deviceIdentifier);
    return it == devices_.end() ? std::size_t{0} : it->second->subscribers.size();
  });
}

std::uint64_t AudioCaptureHub::capturesStarted() {
  return runSync([this] { return capturesStarted_; });
}

}  // namespace quorvel
