/*
 * Runs a capture of one device for a single consumer and delivers the buffers as captured, with no
 * conversion. start opens the session and returns a subscription whose stream the capture callback
 * fills; stop ends both. Stopping can come from the consumer letting go, from the capture ending
 * by itself or from the destructor, so session_ and continuation_ are shared under the mutex and
 * handed over to whichever call comes first.
 */
#include "AudioUtility/AudioInput.h"

#include "AudioUtility/AudioDeviceProperties.h"
#include "AudioUtility/AudioInputDelegate.h"
#include "AudioUtility/AudioRuntime.h"
#include "Logging/Logging.h"
#include "Platform/Audio/PulseAudioSystem.h"

#include <boost/asio/post.hpp>

namespace quorvel {

namespace {
constexpr std::size_t kStreamCapacity = 1000;
}

AudioInput::AudioInput(std::optional<CaptureDeviceInfo> device, std::shared_ptr<AudioSystem> system)
    : log_(Logging::logger("Audio Input")), device_(std::move(device)), system_(std::move(system)) {}

// Does nothing further when stop has already run, as it then finds neither stream nor session.
AudioInput::~AudioInput() {
  stop();
}

tl::expected<std::shared_ptr<AudioInput>, AudioInputError> AudioInput::create(const QString& deviceIdentifier,
                                                                              std::shared_ptr<AudioSystem> system) {
  auto device = AudioDeviceProperties::captureDevice(*system, deviceIdentifier);
  if (!device) return tl::unexpected(AudioInputError::notListed(*system, deviceIdentifier));
  return create(std::move(device), std::move(system));
}

tl::expected<std::shared_ptr<AudioInput>, AudioInputError> AudioInput::create(const QString& deviceIdentifier) {
  return create(deviceIdentifier, PulseAudioSystem::shared());
}

std::shared_ptr<AudioInput> AudioInput::create(std::optional<CaptureDeviceInfo> device,
                                               std::shared_ptr<AudioSystem> system) {
  return std::shared_ptr<AudioInput>(new AudioInput(std::move(device), std::move(system)));
}

// Every refusal before startCapture leaves the object unchanged. The device info is the one given
// at creation and is not looked up again.
AudioInput::StartResult AudioInput::start(int bitDepth, bool isFloat) {
  if (!device_) return tl::unexpected(AudioInputError::noDevice(QStringLiteral("No device available")));
  const std::uint32_t channelCount = AudioDeviceProperties::inputChannelCount(*device_);
  // Refused before the audio server is asked for a stream it cannot give.
  if (channelCount == 0) return tl::unexpected(AudioInputError::invalidChannelCount(device_->localizedName));
  const auto sampleType = AudioFormat::sampleTypeFor(bitDepth, isFloat);
  if (!sampleType) {
    return tl::unexpected(AudioInputError::captureFailed(
        QStringLiteral("unsupported sample layout (%1-bit %2)").arg(bitDepth).arg(isFloat ? "float" : "integer")));
  }

  auto stream = std::make_shared<AudioPayloadStream>(kStreamCapacity);
  auto delegate = std::make_shared<AudioInputDelegate>([stream](AudioPcmBuffer buffer) { stream->push(std::move(buffer)); });
  // Weak, because this object owns the session: handlers holding it strongly could keep both alive
  // in a circle.
  std::weak_ptr<AudioInput> weakSelf = weak_from_this();
  CaptureHandlers handlers;
  handlers.onSampleBuffer = [delegate](const CaptureSampleBuffer& sample) { delegate->captureOutput(sample); };
  // A device leaving or the audio server going ends a capture in the ordinary course (the
  // server's loss is told by its connection); whoever reads the stream decides what it means.
  handlers.onEnded = [weakSelf, stream, identifier = device_->uniqueID](const QString& reason) {
    Logging::logger("Audio Input Session")
        ->info("Capture of device {} ended: {}", identifier.toStdString(), reason.toStdString());
    // The marker is queued ahead of the finish, so a reader meets it before the stream's end.
    stream->push(AudioInputStop{});
    stream->finish();
    // The session is stopped off the audio thread.
    boost::asio::post(audioActorRuntime().executor(), [weakSelf] {
      if (auto self = weakSelf.lock()) self->stop();
    });
  };

  // Held until the session is stored. If the capture ends while it is still starting, the posted
  // stop waits here and then finds the session to stop.
  std::lock_guard lock(mutex_);
  auto session = system_->startCapture(device_->uniqueID, CaptureSettings{channelCount, *sampleType}, std::move(handlers));
  if (!session) return tl::unexpected(AudioInputError::captureFailed(session.error()));
  session_ = std::move(*session);
  continuation_ = stream;
  // The consumer letting go of the stream stops the capture; the handle keeps
  // this input alive until then.
  auto self = shared_from_this();
  return std::make_unique<AudioSubscription>(QUuid::createUuid(), std::move(stream), [self] { self->stop(); });
}

// Takes both members out under the lock, so of two concurrent calls only one gets them and the
// other finds null.
void AudioInput::stop() {
  const std::string name = device_ ? device_->localizedName.toStdString() : std::string("Unknown");
  log_->debug("stopping audio input for device: {}", name);
  std::unique_ptr<CaptureSession> session;
  std::shared_ptr<AudioPayloadStream> continuation;
  {
    std::lock_guard lock(mutex_);
    session = std::move(session_);
    continuation = std::move(continuation_);
  }
  // Done outside the mutex, so nothing that finishing or stopping sets off has to wait for it. The
  // stream finishes first, so its reader need not wait for the session to stop.
  if (continuation) continuation->finish();
  if (session) session->stop();
  log_->debug("stopped audio input for device: {}", name);
}

}  // namespace quorvel
