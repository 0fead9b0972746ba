/*
 * Pulls buffers from a hub subscription one at a time, measures them and delivers snapshots on the
 * main thread. Starting, stopping and reading all run on the actor's strand, which therefore
 * guards the mutable state without a lock. Each asynchronous step carries the generation it began
 * with and gives up when that is no longer current. Pending steps of a running meter hold only
 * weak references, so they do not keep it alive.
 */
#include "AudioUtility/AudioLevelMeter.h"

#include "AudioUtility/AudioRuntime.h"
#include "CommonHelpers/MainThread.h"
#include "Logging/Logging.h"

#include <boost/asio/bind_executor.hpp>

namespace quorvel {

std::shared_ptr<AudioLevelMeter> AudioLevelMeter::create(QString deviceIdentifier, std::int64_t channelIndex) {
  return create(std::move(deviceIdentifier), channelIndex, AudioCaptureHub::shared(), audioActorRuntime());
}

std::shared_ptr<AudioLevelMeter> AudioLevelMeter::create(QString deviceIdentifier, std::int64_t channelIndex,
                                                         std::shared_ptr<AudioCaptureHub> hub, ActorRuntime& runtime) {
  // The constructor is private, which rules out std::make_shared; shared ownership is required
  // because starting and stopping call shared_from_this().
  return std::shared_ptr<AudioLevelMeter>(
      new AudioLevelMeter(std::move(deviceIdentifier), channelIndex, std::move(hub), runtime));
}

AudioLevelMeter::AudioLevelMeter(QString deviceIdentifier, std::int64_t channelIndex,
                                 std::shared_ptr<AudioCaptureHub> hub, ActorRuntime& runtime)
    : Actor(runtime),
      deviceIdentifier_(std::move(deviceIdentifier)),
      channelIndex_(channelIndex),
      hub_(std::move(hub)),
      log_(Logging::logger("Audio Level Meter")) {}

// The subscription's destructor hands the subscriber back to the hub.
AudioLevelMeter::~AudioLevelMeter() = default;

void AudioLevelMeter::startMonitoring(LevelUpdate onLevelUpdate) {
  post([self = shared_from_this(), onLevelUpdate = std::move(onLevelUpdate)]() mutable {
    // Stopping first makes a restart begin with empty measurements and a new generation.
    self->stopOnStrand();
    self->onLevelUpdate_ = std::move(onLevelUpdate);
    const auto format = AudioFormat::make(AudioSampleType::float32, 16000, 1, false);
    if (!format) {
      self->log_->error("Failed to create audio format for level metering");
      return;
    }
    // Must be read after the stop above, which raises it. A first start runs as generation 1; if a
    // stop makes it 2 before the hub answers, the answer for 1 is dropped along with the
    // subscription it carries.
    const std::uint64_t generation = self->generation_;
    std::weak_ptr<AudioLevelMeter> weakSelf = self;
    self->hub_->startStream(self->deviceIdentifier_, self->channelIndex_, 32, true, *format,
                            boost::asio::bind_executor(self->strand(), [weakSelf, generation](
                                                                           AudioCaptureHub::StartResult result) {
                              auto self = weakSelf.lock();
                              if (!self || self->generation_ != generation) return;  // stopped meanwhile
                              if (!result) {
                                // No retry follows: metering stays idle until startMonitoring is
                                // called again.
                                self->log_->error("Failed to start audio level monitoring: {}",
                                                  result.error().description().toStdString());
                                return;
                              }
                              // Stored before reading begins, since readNext returns at once
                              // without a subscription.
                              self->subscription_ = std::move(*result);
                              self->readNext(generation);
                            }));
  });
}

void AudioLevelMeter::readNext(std::uint64_t generation) {
  if (!subscription_) return;
  std::weak_ptr<AudioLevelMeter> weakSelf = weak_from_this();
  subscription_->stream().asyncNext(boost::asio::bind_executor(
      strand(), [weakSelf, generation](boost::system::error_code ec, std::optional<AudioInputHandlerPayload> payload) {
        auto self = weakSelf.lock();
        // An error, an outdated generation or the end of the stream ends the read loop, as no
        // further read is requested.
        if (!self || ec || self->generation_ != generation || !payload) return;
        const auto* buffer = std::get_if<AudioPcmBuffer>(&*payload);
        if (!buffer) return;  // stop: the device went away
        auto snapshot = self->measurement_.processLevel(*buffer);
        if (snapshot && self->onLevelUpdate_) {
          // The next buffer is taken only after the callback has run.
          postToMain([weakSelf, generation, callback = self->onLevelUpdate_, snapshot = *snapshot] {
            callback(snapshot);
            if (auto meter = weakSelf.lock()) {
              // Back to the strand, because subscription_ may be touched only there. The
              // generation is checked again since a stop may have run in the meantime.
              boost::asio::post(meter->strand(), [weakSelf, generation] {
                if (auto again = weakSelf.lock(); again && again->generation_ == generation) again->readNext(generation);
              });
            }
          });
          return;
        }
        // No report was due, so reading goes on without a trip through the main thread.
        self->readNext(generation);
      }));
}

void AudioLevelMeter::stopMonitoring(std::function<void()> done) {
  // Holding a strong reference lets the stop finish and done run even if the caller drops the
  // meter right away.
  post([self = shared_from_this(), done = std::move(done)] {
    self->stopOnStrand();
    if (done) done();
  });
}

void AudioLevelMeter::stopOnStrand() {
  // Raised even when nothing is subscribed, so that a start still waiting for the hub is cancelled
  // too.
  ++generation_;
  if (subscription_) {
    subscription_->stream().cancelWaiting();
    subscription_.reset();  // leaves the hub
  }
  measurement_.reset();
  onLevelUpdate_ = nullptr;
}

}  // namespace quorvel
