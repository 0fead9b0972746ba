#pragma once

#include "AudioUtility/AudioConverter.h"
#include "AudioUtility/AudioInputError.h"
#include "AudioUtility/AudioSubscription.h"
#include "CommonHelpers/Actor.h"
#include "Platform/Audio/AudioSystem.h"

#include <QString>
#include <QUuid>
#include <spdlog/logger.h>
#include <tl/expected.hpp>

#include <boost/asio/async_result.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/dispatch.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace quorvel {

// Captures each audio device at most once, however many consumers listen, and
// hands each consumer one input channel converted to the format it asked for.
// The capture of a device stops when its last consumer leaves.
class AudioCaptureHub : public Actor, public std::enable_shared_from_this<AudioCaptureHub> {
 public:
  using StartResult = tl::expected<std::unique_ptr<AudioSubscription>, AudioInputError>;
  using CaptureStream = BoundedStream<AudioPcmBuffer, QString>;

  static std::shared_ptr<AudioCaptureHub> create(ActorRuntime& runtime, std::shared_ptr<AudioSystem> system);
  // The process's hub on the PulseAudio layer, made on first use, never destroyed.
  static std::shared_ptr<AudioCaptureHub> shared();
  // Quitting, once the audio runtime has stopped: ends the shared hub's captures. Later
  // requests find no device (the shared audio system is closed too).
  static void stopShared();
  ~AudioCaptureHub() override;

  // Subscribes to one input channel of a device. `bitDepth`/`isFloat` choose the
  // capture's sample layout only when this call starts the device's capture;
  // `format` is what the subscriber receives (one channel). Completes with the
  // subscription or an AudioInputError, on the token's executor (plain
  // callbacks run on the hub's strand and must not block).
  template <typename CompletionToken>
  auto startStream(QString deviceIdentifier, std::int64_t channelIndex, int bitDepth, bool isFloat,
                   AudioFormat format, CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, void(StartResult)>(
        [self = shared_from_this(), deviceIdentifier = std::move(deviceIdentifier), channelIndex, bitDepth, isFloat,
         format](auto handler) mutable {
          auto executor = boost::asio::get_associated_executor(handler, self->strand());
          self->post([self, deviceIdentifier, channelIndex, bitDepth, isFloat, format, executor,
                      handler = std::move(handler)]() mutable {
            auto result = self->startStreamOnStrand(deviceIdentifier, channelIndex, bitDepth, isFloat, format);
            boost::asio::dispatch(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
              handler(std::move(result));
            });
          });
        },
        token);
  }

  // The same, waiting for the answer: for plain threads and tests, never
  // from the hub's own strand.
  StartResult startStreamAndWait(const QString& deviceIdentifier, std::int64_t channelIndex, int bitDepth,
                                 bool isFloat, const AudioFormat& format);

  // Removes one subscriber; stops the device's capture when it was the last.
  void removeSubscriber(QUuid id, QString deviceIdentifier);

  // Inspection (waits for the strand): devices being captured, subscribers of
  // one device, and how many captures were opened so far.
  std::size_t capturedDeviceCount();
  std::size_t subscriberCount(const QString& deviceIdentifier);
  std::uint64_t capturesStarted();

 private:
  struct Subscriber {
    QUuid id;
    std::int64_t channelIndex = 0;
    AudioFormat format;
    std::shared_ptr<AudioPayloadStream> stream;
    std::shared_ptr<AudioConverter> converter;
  };
  struct DeviceState;

  AudioCaptureHub(ActorRuntime& runtime, std::shared_ptr<AudioSystem> system);

  StartResult startStreamOnStrand(const QString& deviceIdentifier, std::int64_t channelIndex, int bitDepth,
                                  bool isFloat, const AudioFormat& format);
  tl::expected<DeviceState*, AudioInputError> ensureDeviceState(const QString& deviceIdentifier, int bitDepth,
                                                                bool isFloat);
  void readNext(const QString& deviceIdentifier, std::shared_ptr<CaptureStream> stream,
                std::shared_ptr<bool> cancelled);
  void handleBuffer(const AudioPcmBuffer& buffer, const QString& deviceIdentifier);
  void handleCaptureFinished(const QString& deviceIdentifier);
  void removeSubscriberOnStrand(QUuid id, const QString& deviceIdentifier);
  void stopDevice(const QString& deviceIdentifier);

  std::shared_ptr<AudioSystem> system_;
  std::shared_ptr<spdlog::logger> log_;
  std::map<QString, std::unique_ptr<DeviceState>> devices_;
  std::uint64_t capturesStarted_ = 0;
};

}  // namespace quorvel
