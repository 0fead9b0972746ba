/*
 * Opens one input channel of a capture device and turns its audio into a stream of 16-bit mono
 * buffers, each dated by its capture time. Starting checks the device and channel, then subscribes
 * either to a shared capture that is asked for the speech format, or to a capture of its own whose
 * buffers are converted here. A detached coroutine moves the buffers from that subscription to the
 * returned stream. It shares ownership of its state with the source, so stopping only has to set a
 * flag, cancel the subscription and finish the stream.
 */
#include "SpeechRecognition/DeviceSpeechAudioSource.h"

#include "AudioUtility/AudioConverter.h"
#include "AudioUtility/AudioDeviceProperties.h"
#include "AudioUtility/AudioInput.h"
#include "AudioUtility/SharedAudioInput.h"
#include "Logging/Logging.h"
#include "Platform/Audio/PulseAudioSystem.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <QDateTime>
#include <QStringList>

#include <atomic>
#include <optional>

namespace quorvel {

namespace asio = boost::asio;

namespace {

// When the buffer's first sample was captured, in seconds since 1970: its capture's stamp,
// however long it took to get here; a buffer without one is taken as just arrived.
double capturedAt(const AudioPcmBuffer& buffer) {
  const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
  if (const auto captured = buffer.captureTime()) {
    // The stamp is on the buffer's own clock, so only its age is used: a stamp 0.3 s old when the
    // wall clock reads 1000.0 gives 999.7.
    return now - std::chrono::duration<double>(AudioPcmBuffer::Clock::now() - *captured).count();
  }
  // The last sample is taken as heard just now, so the first lies one buffer length back: 1600
  // frames at 16000 Hz give now minus 0.1 s.
  return now - buffer.frameLength() / buffer.format().sampleRate;
}

const AudioFormat& speechFormat() {
  static const AudioFormat format = *AudioFormat::make(AudioSampleType::int16, kSpeechSampleRate, 1);
  return format;
}

SpeechRecognizerError fromAudioError(const AudioInputError& error) {
  if (error.kind() == AudioInputError::Kind::noDevice) {
    return SpeechRecognizerError::of(SpeechRecognizerError::Kind::noDevice, error.detail());
  }
  if (error.kind() == AudioInputError::Kind::serverUnreachable) {
    return SpeechRecognizerError::of(SpeechRecognizerError::Kind::audioServerUnreachable, error.detail());
  }
  // The remaining kinds share one result kind, so the whole description is passed on instead of
  // the detail alone.
  return SpeechRecognizerError::of(SpeechRecognizerError::Kind::audioInputFailed, error.description());
}

// A channel the device does not have would never carry audio: the run would listen
// to nothing for ever.
std::optional<SpeechRecognizerError> missingChannel(const CaptureDeviceInfo& device, int channelIndex) {
  const auto channels = AudioDeviceProperties::inputChannels(device);
  QStringList available;
  for (const auto& channel : channels) {
    // The sign is tested before the cast, because -1 would otherwise turn into 4294967295. A
    // device that lists no channels is refused whatever the index.
    if (channelIndex >= 0 && channel.index == static_cast<std::uint32_t>(channelIndex)) return std::nullopt;
    available << QString::number(channel.index);
  }
  return SpeechRecognizerError::of(SpeechRecognizerError::Kind::audioInputFailed,
                                   QStringLiteral("channel index %1 not available on device. Available channels: [%2]")
                                       .arg(channelIndex)
                                       .arg(available.join(QStringLiteral(", "))));
}

}  // namespace

// Moves payloads from the capture subscription into the recogniser's stream.
struct DeviceSpeechAudioSource::Pump {
  std::unique_ptr<AudioSubscription> subscription;
  std::shared_ptr<SpeechAudioStream> output;
  bool convert = false;  // own capture: pick the channel and resample here
  std::uint32_t channelIndex = 0;
  // Null until the first successful conversion, then handed from each buffer to the next.
  std::shared_ptr<AudioConverter> converter;
  // Set by stop() and read after each wait; being atomic, it does not need both to be on one
  // thread.
  std::atomic<bool> stopped{false};

  // Takes the shared pointer by value: the coroutine is detached, and its frame must keep this
  // state alive even after the source has been destroyed.
  static asio::awaitable<void> run(std::shared_ptr<Pump> self) {
    auto log = Logging::logger("Audio Input");
    auto stream = self->subscription->sharedStream();
    for (;;) {
      boost::system::error_code ec;
      auto payload = co_await stream->asyncNext(asio::redirect_error(asio::use_awaitable, ec));
      // Leaves when the capture's stream has nothing more to give, and also drops a payload that
      // arrives after stop() was called.
      if (self->stopped || !payload) break;
      if (std::holds_alternative<AudioInputStop>(*payload)) {
        // The marker goes out ahead of the finish below, so the reader can tell an announced stop
        // from a stream that merely ended.
        self->output->push(SpeechAudioStop{});
        break;
      }
      const auto& buffer = std::get<AudioPcmBuffer>(*payload);
      if (!self->convert) {
        // The shared capture was asked for the speech format, which has one channel, so the wanted
        // audio is in channel 0.
        const auto samples = buffer.int16Channel(0);
        self->output->push(SpeechAudioBuffer{{samples.begin(), samples.end()}, capturedAt(buffer)});
        continue;
      }
      // Tested on each buffer, as its format need not agree with the device's channel list checked
      // at the start; index 2 needs at least 3 channels.
      if (self->channelIndex >= buffer.format().channelCount) {
        self->output->finish(SpeechRecognizerError::of(
            SpeechRecognizerError::Kind::audioInputFailed,
            QStringLiteral("input channel %1 is out of range (%2 channels)")
                .arg(self->channelIndex)
                .arg(buffer.format().channelCount)));
        break;
      }
      auto converted = convertPcmBuffer(buffer, speechFormat(), {self->channelIndex}, self->converter);
      if (!converted) {
        // Having nothing to convert is no failure: the buffer yields no output and the current
        // converter is kept for the next one.
        if (converted.error() != AudioPcmBufferConvertError::noDataToConvert) {
          log->error("Error converting buffer to format for speech engine. {}",
                     description(converted.error()).toStdString());
          self->converter.reset();  // the next buffer builds a new one
        }
        continue;
      }
      self->converter = converted->converter;
      const auto samples = converted->buffer.int16Channel(0);
      self->output->push(SpeechAudioBuffer{{samples.begin(), samples.end()}, capturedAt(converted->buffer)});
    }
    // The capture ended (device gone, stop): so does the recogniser's audio.
    self->output->finish();
  }
};

DeviceSpeechAudioSource::DeviceSpeechAudioSource(QString deviceIdentifier, int channelIndex, bool shared)
    : deviceIdentifier_(std::move(deviceIdentifier)), channelIndex_(channelIndex), shared_(shared) {}

// Stopping here ends the pump even if the owner never called stop(); after an earlier stop() the
// same steps simply run again.
DeviceSpeechAudioSource::~DeviceSpeechAudioSource() { stop(); }

asio::awaitable<tl::expected<std::shared_ptr<SpeechAudioStream>, SpeechRecognizerError>>
DeviceSpeechAudioSource::start() {
  auto system = PulseAudioSystem::shared();
  auto device = AudioDeviceProperties::captureDevice(*system, deviceIdentifier_);
  if (!device) co_return tl::unexpected(fromAudioError(AudioInputError::notListed(*system, deviceIdentifier_)));
  // Refused before any capture is opened, and while the device is still held, since it is moved
  // into the input further down.
  if (auto error = missingChannel(*device, channelIndex_)) co_return tl::unexpected(*error);

  std::unique_ptr<AudioSubscription> subscription;
  if (shared_) {
    sharedInput_ = std::make_shared<SharedAudioInput>(deviceIdentifier_, channelIndex_);
    auto started = co_await sharedInput_->start(16, false, speechFormat(), asio::use_awaitable);
    if (!started) co_return tl::unexpected(fromAudioError(started.error()));
    subscription = std::move(*started);
  } else {
    ownInput_ = AudioInput::create(std::move(device), system);
    auto started = ownInput_->start(16, false);
    if (!started) {
      // A capture that failed to start is shut down at once instead of when the source is
      // destroyed.
      ownInput_->stop();
      co_return tl::unexpected(fromAudioError(started.error()));
    }
    subscription = std::move(*started);
  }
  pump_ = std::make_shared<Pump>();
  pump_->subscription = std::move(subscription);
  // The hub's and the capture's streams keep the newest 100 and 1000 buffers; so does this one.
  pump_->output = std::make_shared<SpeechAudioStream>(shared_ ? 100 : 1000);
  pump_->convert = !shared_;
  // The cast cannot wrap, since negative indexes were refused by the channel check above.
  pump_->channelIndex = static_cast<std::uint32_t>(channelIndex_);
  // The pump runs on the same executor as the coroutine that awaits this start.
  const auto executor = co_await asio::this_coro::executor;
  auto pump = Pump::run(pump_);
  asio::co_spawn(executor, std::move(pump), asio::detached);
  co_return pump_->output;
}

// The flag is set before the subscription is cancelled, so a pump woken by the cancellation finds
// it set and leaves. Finishing the output here ends the reader's stream without waiting for the
// pump to run. Members not yet created are skipped, so a call before start() does nothing.
void DeviceSpeechAudioSource::stop() {
  if (pump_) {
    pump_->stopped = true;
    pump_->subscription->cancel();
    pump_->output->finish();
  }
  if (sharedInput_) sharedInput_->stop();
  if (ownInput_) ownInput_->stop();
}

// No value means the device was not found; an empty list means it was found but has no input
// channels.
std::optional<std::vector<std::uint32_t>> DeviceSpeechAudioSource::connectedInputs(const QString& deviceIdentifier) {
  auto device = AudioDeviceProperties::captureDevice(*PulseAudioSystem::shared(), deviceIdentifier);
  if (!device) return std::nullopt;
  std::vector<std::uint32_t> inputs;
  for (const auto& channel : AudioDeviceProperties::inputChannels(*device)) inputs.push_back(channel.index);
  return inputs;
}

// The factory holds no state, and a source it makes does not touch the device until it is started.
SpeechAudioSourceFactory DeviceSpeechAudioSource::factory() {
  return [](const SpeechRecognizerConfiguration& configuration, bool shared) -> std::unique_ptr<SpeechAudioSource> {
    return std::make_unique<DeviceSpeechAudioSource>(configuration.deviceIdentifier, configuration.channelIndex,
                                                     shared);
  };
}

}  // namespace quorvel
