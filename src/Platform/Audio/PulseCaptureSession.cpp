/*
 * Opens a PulseAudio record stream and passes its audio to the capture's handlers with a capture
 * time. open() works under the connection's lock and waits until the stream is ready; from then on
 * the stream's callbacks drive everything on the loop thread. Pieces read are dated through
 * clock_, joined in batch_ and delivered. A piece that does not follow on from the last is held,
 * with those read after it, until the server's timing answer arrives or the stream ends.
 */
#include "Platform/Audio/PulseCaptureSession.h"

#include "Logging/Logging.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/timeval.h>

#include <optional>

namespace quorvel {

namespace {

// Used both as the fragment size asked of the server and as the batch target. At 48 kHz mono int16
// it is 1920 frames, or 3840 bytes.
constexpr pa_usec_t kBufferUsec = 40'000;

std::optional<AudioFormat> formatOf(const pa_sample_spec& spec) {
  std::optional<AudioSampleType> type;
  switch (spec.format) {
    case PA_SAMPLE_S16LE: type = AudioSampleType::int16; break;
    case PA_SAMPLE_S32LE: type = AudioSampleType::int32; break;
    case PA_SAMPLE_FLOAT32LE: type = AudioSampleType::float32; break;
    // Other encodings have no AudioSampleType; buffers of such a stream go out with no format.
    default: return std::nullopt;
  }
  return AudioFormat::make(*type, spec.rate, spec.channels, true);
}

pa_sample_format_t pulseFormat(AudioSampleType type) {
  switch (type) {
    case AudioSampleType::int16: return PA_SAMPLE_S16LE;
    case AudioSampleType::int32: return PA_SAMPLE_S32LE;
    case AudioSampleType::float32: return PA_SAMPLE_FLOAT32LE;
  }
  return PA_SAMPLE_INVALID;
}

struct SourceLookup {
  bool found = false;
  bool failed = false;
  pa_sample_spec spec{};
  pa_channel_map map{};
};

// Never destroyed: captures run on the loop thread while the process exits.
const std::shared_ptr<spdlog::logger>& captureLog() {
  static const auto* logger = new std::shared_ptr<spdlog::logger>(Logging::logger("PulseAudio"));
  return *logger;
}

QString contextError(pa_context* context) {
  return QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONTERMINATED));
}

}  // namespace

// loopClock_ takes its loop from connection_, and batch_ keeps a reference to loopClock_, so the
// members must be declared in this order. The lambda holds `this`, so the session must stay at one
// address.
PulseCaptureSession::PulseCaptureSession(std::shared_ptr<PulseConnection> connection, CaptureHandlers handlers)
    : connection_(std::move(connection)),
      handlers_(std::move(handlers)),
      loopClock_(pa_threaded_mainloop_get_api(connection_->loop())),
      batch_([this](std::span<const std::byte> bytes,
                    CaptureBatch::Clock::time_point captured) { deliver(bytes, captured); },
             loopClock_) {}

tl::expected<std::unique_ptr<PulseCaptureSession>, QString> PulseCaptureSession::open(
    std::shared_ptr<PulseConnection> connection, const QString& sourceName, const CaptureSettings& settings,
    CaptureHandlers handlers) {
  if (connection->inLoopThread()) return tl::unexpected(QStringLiteral("Capture cannot start on the audio thread"));
  // The upper bound also makes the count fit the std::uint8_t of the sample spec below.
  if (settings.channelCount == 0 || settings.channelCount > PA_CHANNELS_MAX)
    return tl::unexpected(QStringLiteral("Unsupported channel count %1").arg(settings.channelCount));

  PulseConnection::Lock lock(*connection);
  // A capture asked for right after start-up waits for the handshake under way.
  connection->waitForFirstAttempt();
  pa_context* context = connection->readyContext();
  if (!context) return tl::unexpected(QStringLiteral("The audio server is not available"));

  const QByteArray name = sourceName.toUtf8();
  SourceLookup lookup;
  auto* op = pa_context_get_source_info_by_name(
      context, name.constData(),
      [](pa_context*, const pa_source_info* info, int eol, void* raw) {
        auto* result = static_cast<SourceLookup*>(raw);
        if (eol < 0) result->failed = true;
        if (eol || !info) return;
        result->found = true;
        result->spec = info->sample_spec;
        result->map = info->channel_map;
      },
      &lookup);
  // libpulse reports an unknown name as an error as well, so a failed lookup alone does not tell a
  // missing device from a server that is gone. The context is looked at again for that.
  if (!connection->runOperation(op) || lookup.failed) connection->requestFailed();
  // No answer is not "no such device".
  if (!connection->readyContext()) return tl::unexpected(QStringLiteral("The audio server does not answer"));
  if (!lookup.found) return tl::unexpected(QStringLiteral("No capture device named %1").arg(sourceName));

  // The rate is the source's own, while sample type and channel count are the caller's; the server
  // converts those two.
  pa_sample_spec spec{pulseFormat(settings.sampleType), lookup.spec.rate, static_cast<std::uint8_t>(settings.channelCount)};
  pa_channel_map map = lookup.map;
  // The map must have as many channels as the spec or the stream is refused. A stereo source
  // opened with one channel gets a default one-channel map instead of its own.
  if (map.channels != spec.channels) pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_AUX);
  if (!pa_sample_spec_valid(&spec)) return tl::unexpected(QStringLiteral("Unsupported capture layout"));

  // Declared after `lock`, so on an early return the session's destructor runs stop() with the
  // lock still held: the lock has to allow nesting on one thread.
  std::unique_ptr<PulseCaptureSession> session(new PulseCaptureSession(connection, std::move(handlers)));
  session->channelCount_ = spec.channels;
  session->stream_ = pa_stream_new(context, "Quorvel capture", &spec, &map);
  if (!session->stream_) return tl::unexpected(contextError(context));
  // Both callbacks are set before connecting, so the change to ready and the first data cannot
  // slip past them.
  pa_stream_set_state_callback(session->stream_, &PulseCaptureSession::onState, session.get());
  pa_stream_set_read_callback(session->stream_, &PulseCaptureSession::onRead, session.get());

  pa_buffer_attr attr;
  // The value -1 leaves a field to the server. Only maxlength and fragsize matter to a record
  // stream; the other three concern playback.
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kBufferUsec, &spec));
  attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
  // DONT_MOVE: when the source goes away the stream ends instead of silently
  // moving to another device.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(session->stream_, name.constData(), &attr, flags) < 0) {
    // Read before release(), whose calls on the same context could replace its error.
    const QString reason = contextError(context);
    session->release();
    return tl::unexpected(reason);
  }
  // onState calls signal() on a state change, which lets this wait look at the state again.
  connection->waitUntil([&] {
    const auto state = pa_stream_get_state(session->stream_);
    return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
  });
  if (pa_stream_get_state(session->stream_) != PA_STREAM_READY) {
    connection->requestFailed();
    const QString reason = contextError(context);
    session->release();
    return tl::unexpected(reason);
  }
  return session;
}

PulseCaptureSession::~PulseCaptureSession() {
  stop();
}

void PulseCaptureSession::stop() {
  // Keeps the loop thread out of the callbacks during the teardown. A second call finds stream_
  // null and nothing left to undo.
  PulseConnection::Lock lock(*connection_);
  release();
}

// Needs the connection's lock. Audio still gathered or held is dropped, not delivered.
void PulseCaptureSession::release() {
  batch_.clear();
  held_.clear();
  if (serverCount_) {
    // Cancelled so that onServerCount does not run later with a pointer to a destroyed session.
    pa_operation_cancel(serverCount_);
    pa_operation_unref(serverCount_);
    serverCount_ = nullptr;
  }
  if (!stream_) return;
  // Detached before disconnecting, so the state change this causes does not reach onState and run
  // onEnded.
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  const auto state = pa_stream_get_state(stream_);
  if (state == PA_STREAM_READY || state == PA_STREAM_CREATING) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseCaptureSession::onState(pa_stream* stream, void* raw) {
  auto* self = static_cast<PulseCaptureSession*>(raw);
  const auto state = pa_stream_get_state(stream);
  if (state == PA_STREAM_READY) {
    // The layout is known before the first read: the server may deliver at once, before
    // the opener has woken from its wait, and a buffer of unknown layout is dropped.
    if (const pa_sample_spec* actual = pa_stream_get_sample_spec(stream)) {
      self->format_ = formatOf(*actual);
      self->channelCount_ = actual->channels;
      self->batch_.setTarget(pa_usec_to_bytes(kBufferUsec, actual));
      self->clock_.emplace(static_cast<double>(pa_bytes_per_second(actual)));
    }
  }
  if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && !self->ended_) {
    self->ended_ = true;
    // No server answer is waited for any more, so held pieces are dated by their reading. They go
    // into the batch before the flush, so this audio reaches the handler ahead of onEnded.
    self->releaseHeld(nullptr);
    self->batch_.flush();
    const QString reason = contextError(pa_stream_get_context(stream));
    if (self->handlers_.onEnded) self->handlers_.onEnded(reason);
  }
  self->connection_->signal();
}

void PulseCaptureSession::onRead(pa_stream* stream, std::size_t, void* raw) {
  auto* self = static_cast<PulseCaptureSession*>(raw);
  for (;;) {
    const std::size_t readable = pa_stream_readable_size(stream);
    if (readable == static_cast<std::size_t>(-1) || readable == 0) break;
    const void* data = nullptr;
    std::size_t bytes = 0;
    // Zero bytes means nothing is queued, and then there is nothing to drop. A hole has a size but
    // no data.
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
    // A hole goes through take() too, so its bytes are counted although nothing is accepted. With
    // 5760 bytes readable and a piece of 1920, 3840 are still queued behind it.
    if (self->clock_) {
      // A backlog read in one go ends at its reading; its first pieces were captured before
      // what is queued behind them.
      const auto piece =
          self->clock_->take(bytes, RecordStreamClock::Clock::now(), readable > bytes ? readable - bytes : 0);
      if (data) self->accept({static_cast<const std::byte*>(data), bytes}, piece);
    }
    pa_stream_drop(stream);  // a hole (no data) is dropped as well
  }
}

void PulseCaptureSession::accept(std::span<const std::byte> bytes, const RecordStreamClock::Piece& piece) {
  // Once a piece is held, later ones queue behind it even if they follow on; otherwise they would
  // overtake it.
  if (held_.empty()) {
    if (clock_->followsOn(piece)) {
      batch_.add(bytes, clock_->dateByReading(piece));
      return;
    }
    // What was gathered ends before this gap: its date must not run on into the piece.
    batch_.flush();
    serverCount_ = pa_stream_update_timing_info(stream_, &PulseCaptureSession::onServerCount, this);
    // The request could not be made, so no answer will come to release a held piece.
    if (!serverCount_) {
      batch_.add(bytes, clock_->dateByReading(piece));
      return;
    }
  }
  // The bytes are copied because the stream's memory is only valid until onRead drops the piece.
  held_.push_back(HeldPiece{{bytes.begin(), bytes.end()}, piece});
}

void PulseCaptureSession::onServerCount(pa_stream* stream, int success, void* raw) {
  auto* self = static_cast<PulseCaptureSession*>(raw);
  if (self->serverCount_) {
    pa_operation_unref(self->serverCount_);
    self->serverCount_ = nullptr;
  }
  const pa_timing_info* count = success ? pa_stream_get_timing_info(stream) : nullptr;
  // Without a usable write index the pieces are dated by their reading instead.
  self->releaseHeld(count && !count->write_index_corrupt ? count : nullptr);
}

void PulseCaptureSession::releaseHeld(const pa_timing_info* count) {
  if (held_.empty()) return;
  auto at = RecordStreamClock::Clock::now();
  if (count) {
    // The count is stamped with the server's wall clock when it answered.
    timeval now;
    pa_gettimeofday(&now);
    // Carries the answer's age over to the steady clock: stamped 3 ms ago, `at` becomes now minus
    // 3 ms. pa_timeval_diff gives an absolute difference, so a stamp ahead of the local clock is
    // ruled out first and leaves `at` unchanged.
    if (pa_timeval_cmp(&count->timestamp, &now) <= 0) at -= std::chrono::microseconds(pa_timeval_diff(&now, &count->timestamp));
  }
  std::optional<RecordStreamClock::Clock::duration> late;  // the first piece's reading after its capture
  for (const auto& held : held_) {
    const auto captured = count ? clock_->dateByServer(held.piece, count->write_index, at) : clock_->dateByReading(held.piece);
    if (!late) late = held.piece.readAt - captured;
    batch_.add(held.bytes, captured);
  }
  // `late` is set here, since held_ was not empty and the loop ran at least once.
  if (count && *late > std::chrono::seconds(1)) {
    captureLog()->debug("Capture read {} ms late; {} pieces dated by the server's count",
                    std::chrono::duration_cast<std::chrono::milliseconds>(*late).count(), held_.size());
  }
  held_.clear();
}

void PulseCaptureSession::deliver(std::span<const std::byte> bytes, RecordStreamClock::Clock::time_point captured) const {
  if (!handlers_.onSampleBuffer) return;
  // The bytes belong to the batch or to the stream, so the handler's view ends with this call.
  handlers_.onSampleBuffer(CaptureSampleBuffer{bytes.data(), bytes.size(), format_, channelCount_, captured});
}

}  // namespace quorvel
