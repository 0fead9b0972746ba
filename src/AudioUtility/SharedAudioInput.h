#pragma once

#include "AudioUtility/AudioCaptureHub.h"

#include <boost/asio/bind_executor.hpp>

#include <memory>
#include <mutex>
#include <optional>

namespace quorvel {

// One consumer's subscription to the capture hub for one device channel: the
// buffers are already that channel alone, in the format the consumer asked
// for, and several consumers share one capture of the device.
//
//   SharedAudioInput input(deviceIdentifier, channelIndex);
//   auto subscription = co_await input.start(16, false, *AudioFormat::make(AudioSampleType::int16, 16000, 1),
//                                            boost::asio::use_awaitable);
//   // read subscription->stream() until AudioInputStop or the end, then input.stop()
class SharedAudioInput {
 public:
  using StartResult = AudioCaptureHub::StartResult;

  SharedAudioInput(QString deviceIdentifier, std::int64_t channelIndex);
  SharedAudioInput(QString deviceIdentifier, std::int64_t channelIndex, std::shared_ptr<AudioCaptureHub> hub);
  // Asks the hub to drop the subscription, if there is one.
  ~SharedAudioInput();
  SharedAudioInput(const SharedAudioInput&) = delete;
  SharedAudioInput& operator=(const SharedAudioInput&) = delete;

  // `bitDepth`/`isFloat` matter only when this starts the device's capture.
  // Completes on the token's executor (plain callbacks: the hub's strand).
  template <typename CompletionToken>
  auto start(int bitDepth, bool isFloat, AudioFormat format, CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, void(StartResult)>(
        [hub = hub_, state = state_, deviceIdentifier = deviceIdentifier_, channelIndex = channelIndex_, bitDepth,
         isFloat, format](auto handler) mutable {
          auto executor = boost::asio::get_associated_executor(handler, hub->strand());
          hub->startStream(deviceIdentifier, channelIndex, bitDepth, isFloat, format,
                           boost::asio::bind_executor(hub->strand(), [state, executor, handler = std::move(handler)](
                                                                         StartResult result) mutable {
                             if (result) state->recordSubscriber((*result)->id());
                             boost::asio::dispatch(executor, [handler = std::move(handler),
                                                              result = std::move(result)]() mutable {
                               handler(std::move(result));
                             });
                           }));
        },
        token);
  }
  StartResult startAndWait(int bitDepth, bool isFloat, const AudioFormat& format);

  // Leaves the hub; does nothing before a successful start.
  void stop();

  const QString& deviceIdentifier() const { return deviceIdentifier_; }
  std::int64_t channelIndex() const { return channelIndex_; }
  std::optional<QUuid> subscriberID() const { return state_->subscriberID(); }

 private:
  struct State {
    void recordSubscriber(QUuid id) {
      std::lock_guard lock(mutex);
      subscriber = id;
    }
    std::optional<QUuid> subscriberID() const {
      std::lock_guard lock(mutex);
      return subscriber;
    }
    mutable std::mutex mutex;
    std::optional<QUuid> subscriber;
  };

  QString deviceIdentifier_;
  std::int64_t channelIndex_;
  std::shared_ptr<AudioCaptureHub> hub_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quorvel
