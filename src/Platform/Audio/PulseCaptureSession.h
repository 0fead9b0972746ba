#pragma once

#include "Platform/Audio/AudioSystem.h"
#include "Platform/Audio/CaptureBatch.h"
#include "Platform/Audio/PulseConnection.h"
#include "Platform/Audio/PulseLoopClock.h"
#include "Platform/Audio/RecordStreamClock.h"

#include <pulse/stream.h>

#include <deque>
#include <memory>
#include <vector>

namespace quorvel {

// One libpulse record stream from one source. Its callbacks run on the loop
// thread and only hand the data to the handlers, in buffers of about 40 ms
// whatever size of pieces the source delivers, each dated by when it was captured.
class PulseCaptureSession final : public CaptureSession {
 public:
  static tl::expected<std::unique_ptr<PulseCaptureSession>, QString> open(std::shared_ptr<PulseConnection> connection,
                                                                            const QString& sourceName,
                                                                            const CaptureSettings& settings,
                                                                            CaptureHandlers handlers);
  ~PulseCaptureSession() override;
  void stop() override;

 private:
  PulseCaptureSession(std::shared_ptr<PulseConnection> connection, CaptureHandlers handlers);
  void release();  // lock held
  static void onState(pa_stream* stream, void* self);
  static void onRead(pa_stream* stream, std::size_t bytes, void* self);
  static void onServerCount(pa_stream* stream, int success, void* self);
  void accept(std::span<const std::byte> bytes, const RecordStreamClock::Piece& piece);
  void releaseHeld(const pa_timing_info* count);
  void deliver(std::span<const std::byte> bytes, RecordStreamClock::Clock::time_point captured) const;

  // A piece waiting for the server's count to date it.
  struct HeldPiece {
    std::vector<std::byte> bytes;
    RecordStreamClock::Piece piece;
  };

  std::shared_ptr<PulseConnection> connection_;
  CaptureHandlers handlers_;
  pa_stream* stream_ = nullptr;
  PulseLoopClock loopClock_;
  CaptureBatch batch_;
  std::optional<RecordStreamClock> clock_;  // once the stream's layout is known
  std::deque<HeldPiece> held_;
  pa_operation* serverCount_ = nullptr;
  std::optional<AudioFormat> format_;
  std::uint32_t channelCount_ = 0;
  bool ended_ = false;
};

}  // namespace quorvel
