/*
 * Runs MIDI input, learning and output over one transport. Public operations hand their work to
 * the actor through post(), and answers go back through postToMain(). doStart() starts the
 * transport on first need and keeps the outcome. Incoming batches are posted into the actor, where
 * deliver() converts them for the command handler and learnt() answers a waiting learner. Outgoing
 * commands first get a connection tag; a plain message is then sent at once, while a ramp becomes
 * shared state that runRampStep() advances by timer until endRamp() removes it.
 */
#include "Control/MIDIHelper.h"

#include "CommonHelpers/MainThread.h"
#include "Control/MIDIConversion.h"
#include "Logging/Logging.h"

#include <cmath>

namespace quorvel {
namespace {

const auto& midiLogger() {
  static const auto instance = Logging::logger("MIDI");
  return instance;
}

std::string midiText(const QString& s) { return s.toStdString(); }

}  // namespace

// State of one running ramp. ramps_ holds it so that it can be found for cancelling, and the
// pending timer handler holds it across each wait.
struct MIDIHelper::Ramp {
  QUuid owner;
  // Tells a wanted cancel from a shutdown or timer error when the wait handler runs.
  bool cancelled = false;
  QString tag;
  std::int64_t channel = 0;
  std::int64_t control = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t steps = 2;
  double stepSize = 0;
  std::chrono::nanoseconds pause{0};
  std::int64_t index = 0;
  // Last value sent, empty before the first send; a step that rounds to the same value sends
  // nothing.
  std::optional<std::int64_t> last;
  std::shared_ptr<boost::asio::steady_timer> timer;
  std::function<void()> done;
};

std::shared_ptr<MIDIHelper> MIDIHelper::create(ActorRuntime& runtime, std::unique_ptr<MIDITransport> transport,
                                               bool startupDisabled) {
  return std::make_shared<MIDIHelper>(runtime, std::move(transport), startupDisabled);
}

MIDIHelper::MIDIHelper(ActorRuntime& runtime, std::unique_ptr<MIDITransport> transport, bool startupDisabled)
    : Actor(runtime), transport_(std::move(transport)), startupDisabled_(startupDisabled) {}

MIDIHelper::~MIDIHelper() = default;

void MIDIHelper::setCommandHandler(QObject* context, std::function<void(const MIDICommand&)> handler) {
  // The QPointer turns null when the context object is destroyed, so later commands are dropped
  // instead of reaching a dead receiver.
  post([self = shared_from_this(), context = QPointer<QObject>(context), handler = std::move(handler)]() mutable {
    self->handlerContext_ = context;
    self->handler_ = std::move(handler);
  });
}

bool MIDIHelper::doStart() {
  // A failed or disabled start is remembered too: later calls return false without trying the
  // transport again.
  if (didAttemptStart_) return isStarted_;
  didAttemptStart_ = true;
  if (startupDisabled_) {
    midiLogger()->error("MIDI startup disabled by UserDefaults key disableMIDIOnStartup");
    return false;
  }
  midiLogger()->debug("Starting MIDI services.");
  auto started = transport_->start();
  if (!started) {
    midiLogger()->error("Error starting device manager. {}", midiText(started.error().description()));
    return false;
  }
  isStarted_ = true;
  return true;
}

void MIDIHelper::start(std::function<void(bool)> done) {
  post([self = shared_from_this(), done = std::move(done)] {
    const bool started = self->doStart();
    if (done) postToMain([done, started] { done(started); });
  });
}

void MIDIHelper::updateInputConnection(const std::vector<MIDIDeviceIdentifier>& devices, std::function<void()> done) {
  post([self = shared_from_this(), devices, done = std::move(done)] {
    if (self->doStart() && !self->isShutDown_) {
      // The old connection has to go first, since the new one uses the same tag.
      self->transport_->removeInputConnection(kReceiveTag);
      // Drops repeated devices but keeps their order: A, B, A becomes A, B.
      std::vector<MIDIDeviceIdentifier> unique;
      for (const auto& device : devices)
        if (std::find(unique.begin(), unique.end(), device) == unique.end()) unique.push_back(device);
      // The helper owns the transport, so a strong reference in the transport's handler could keep
      // the helper alive for good.
      std::weak_ptr<MIDIHelper> weak = self;
      auto added = self->transport_->addInputConnection(
          kReceiveTag, unique, [weak](const std::optional<MIDIEndpoint>& source, const std::vector<MIDIBytes>& batch) {
            // The handler may run on any thread, so the batch is posted to the actor before any
            // member is touched.
            if (auto helper = weak.lock())
              helper->post([helper, source, batch] { helper->deliver(source, batch); });
          });
      if (!added) midiLogger()->error("Unable to add all input connections. {}", midiText(added.error().description()));
    }
    if (done) postToMain(done);
  });
}

void MIDIHelper::deliver(const std::optional<MIDIEndpoint>& source, const std::vector<MIDIBytes>& batch) {
  // Also discards batches that were already queued when shutdown ran or that arrive before a
  // handler is set.
  if (isShutDown_ || !handler_) return;
  for (const auto& bytes : batch) {
    auto event = midiEvent(bytes);
    if (!event) continue;
    MIDICommand command;
    // Prefers the display name, the same text that endpoint resolution accepts besides the plain
    // name; without a source the command has no device.
    if (source) command.device = MIDIDeviceIdentifier{source->uniqueID, source->displayName.isEmpty() ? source->name : source->displayName};
    command.event = *event;
    // Bounds the closures queued for a slow main thread. The check is per command, so part of a
    // batch can be delivered and the rest dropped.
    if (pendingDeliveries_->load() >= kMaxPendingDeliveries) {
      midiLogger()->warn("Dropped MIDI command: too many waiting");
      continue;
    }
    // Counted before posting, so the matching decrement cannot run first. The counter is shared
    // because the closure can outlive the helper.
    pendingDeliveries_->fetch_add(1);
    // The context is checked on the main thread, where it lives.
    postToMain([context = handlerContext_, handler = handler_, pending = pendingDeliveries_, command] {
      // Frees the slot even when the context is gone; otherwise dead receivers would use up the
      // limit.
      pending->fetch_sub(1);
      if (context) handler(command);
    });
  }
}

void MIDIHelper::learnMIDICommand(const MIDIDeviceIdentifier& device,
                                  std::function<void(std::optional<MIDIEvent>)> done) {
  post([self = shared_from_this(), device, done = std::move(done)] {
    const bool started = self->doStart();
    // One learner at a time: the earlier one is answered with none before this one takes its
    // place, whether or not MIDI started.
    if (auto earlier = std::exchange(self->learning_, {})) postToMain([earlier] { earlier(std::nullopt); });
    self->transport_->removeInputConnection(kLearnTag);
    if (!started || self->isShutDown_) {
      postToMain([done] { done(std::nullopt); });
      return;
    }
    self->learning_ = done;
    std::weak_ptr<MIDIHelper> weak = self;
    auto added = self->transport_->addInputConnection(
        kLearnTag, {device}, [weak](const std::optional<MIDIEndpoint>&, const std::vector<MIDIBytes>& batch) {
          if (batch.empty()) return;
          auto event = midiEvent(batch.front());  // only the first event of a batch counts
          if (!event) return;
          if (auto helper = weak.lock()) helper->post([helper, event = *event] { helper->learnt(event); });
        });
    if (!added) {
      midiLogger()->error("Error starting settings monitor. {}", midiText(added.error().description()));
      // Taking the learner out while answering leaves learning_ empty, so a later cancel cannot
      // answer it a second time.
      if (auto learner = std::exchange(self->learning_, {})) postToMain([learner] { learner(std::nullopt); });
    }
  });
}

void MIDIHelper::learnt(const MIDIEvent& event) {
  // Several events may be queued before the connection is removed; the first takes the learner,
  // and the others find none and return.
  auto learner = std::exchange(learning_, {});
  if (!learner) return;
  transport_->removeInputConnection(kLearnTag);
  postToMain([learner, event] { learner(event); });
}

void MIDIHelper::cancelLearning() {
  post([self = shared_from_this()] {
    if (auto learner = std::exchange(self->learning_, {})) postToMain([learner] { learner(std::nullopt); });
    // Checks isStarted_ rather than calling doStart(), so that a cancel never starts MIDI.
    if (self->isStarted_) self->transport_->removeInputConnection(kLearnTag);
  });
}

// Finds or opens the connection for a device and returns its tag, or none after logging why. It
// must run inside the actor, because it reads and changes actor state directly.
std::optional<QString> MIDIHelper::outputConnection(const std::optional<MIDIDeviceIdentifier>& device) {
  if (!doStart() || isShutDown_) {
    midiLogger()->error("MIDI manager unavailable. Unable to create output connection");
    return std::nullopt;
  }
  if (!device) {
    midiLogger()->error("MIDI device not assigned. Unable to create output connection");
    return std::nullopt;
  }
  // One connection per device under its stable key; the transport drops it when the port goes.
  const QString tag = device->name.isEmpty() ? QString::number(device->identifier) : device->name;
  if (transport_->hasOutputConnection(tag)) {
    midiLogger()->debug("Reusing existing MIDI connection for device {}", midiText(device->name));
    return tag;
  }
  midiLogger()->debug("Creating new MIDI connection for device {}", midiText(device->name));
  auto added = transport_->addOutputConnection(tag, *device);
  if (!added) {
    midiLogger()->error("Unable to add output connection for device {}. {}", midiText(device->name),
                    midiText(added.error().description()));
    return std::nullopt;
  }
  // A successful add is not enough: the tag is returned only if the transport really lists the
  // connection now.
  if (!transport_->hasOutputConnection(tag)) {
    midiLogger()->error("No connection available for MIDI output to {}", midiText(device->name));
    return std::nullopt;
  }
  return tag;
}

void MIDIHelper::send(const MIDICommand& command, std::function<void()> done, const QUuid& owner) {
  post([self = shared_from_this(), command, done = std::move(done), owner] {
    // Holds done by reference, so it is only for paths that end within this call; a ramp copies
    // done into its state instead.
    auto finish = [&done] {
      if (done) postToMain(done);
    };
    midiLogger()->debug("Send MIDI command. {}", midiText(command.description()));
    auto tag = self->outputConnection(command.device);
    if (!tag) {
      midiLogger()->debug("Skipping command - no connection available");
      finish();
      return;
    }
    const auto* cc = std::get_if<MIDIControlChange>(&command.event.value);
    const auto* ramp = cc ? std::get_if<MIDIControlChange::Ramp>(&cc->value) : nullptr;
    // Anything but a ramp is a single message, finished as soon as it is handed to the transport.
    // Completion reports no result: done runs after a failed send as well.
    if (!ramp) {
      auto bytes = midiBytes(command.event);
      auto sent = bytes ? self->transport_->send(*tag, *bytes) : tl::unexpected(MIDIError{QStringLiteral("no message")});
      if (!sent)
        midiLogger()->error("Unable to sedn MIDI event to {}. {}", midiText(self->transport_->outputDescription(*tag)),
                        midiText(sent.error().description()));
      finish();
      return;
    }
    auto state = std::make_shared<Ramp>();
    state->tag = *tag;
    state->channel = cc->channel.value();
    state->control = cc->control.value();
    state->start = ramp->startValue;
    state->end = ramp->endValue;
    // NaN, infinite, zero and negative durations count as 0, which leads to two steps without a
    // pause.
    const double duration = std::isfinite(ramp->duration) && ramp->duration > 0 ? ramp->duration : 0.0;
    // Two steps per possible controller value and second: 1 s gives 254 steps, while 0.01 s gives
    // 2.54, cut to 2.
    const double steps = std::trunc(duration * 127.0 * 2.0);
    // Fewer than three steps, or more than any sensible ramp: start and end only.
    state->steps = steps < 3 || steps > 1e9 ? 2 : std::int64_t(steps);
    // Divides by the gaps between steps, not the steps: 0 to 127 in 254 steps moves 127 / 253,
    // about 0.502, each time. At least two steps keep the divisor above zero.
    state->stepSize = double(state->end - state->start) / double(state->steps - 1);
    // Every step, the last included, is followed by one pause, so the pauses add up to the
    // duration: 1 s over 254 steps waits about 3.94 ms each.
    state->pause = std::chrono::nanoseconds(std::int64_t(duration / double(state->steps) * 1e9));
    // Bound to the actor's strand, so the wait handler runs there and may use members directly.
    state->timer = std::make_shared<boost::asio::steady_timer>(self->strand());
    state->done = done;
    state->owner = owner;
    // Registered before the first step, because that step may already fail and remove the ramp
    // through endRamp().
    self->ramps_.insert(state);
    self->runRampStep(state);
  });
}

void MIDIHelper::cancelRamps(const QUuid& owner) {
  post([self = shared_from_this(), owner] {
    for (const auto& ramp : self->ramps_) {
      // A null owner matches nothing, so ramps sent without an owner are not stopped from here.
      if (ramp->owner != owner || owner.isNull()) continue;
      ramp->cancelled = true;
      // Cancelling only queues the wait handler, which then calls endRamp(); ramps_ therefore does
      // not change during this loop. If the wait had already expired, the flag still stops the
      // ramp.
      ramp->timer->cancel();
    }
  });
}

void MIDIHelper::endRamp(const std::shared_ptr<Ramp>& ramp) {
  ramps_.erase(ramp);
  // Moves done out while posting it, so it can run only once. Success, failure, cancel and
  // shutdown all come through here.
  if (ramp->done) postToMain(std::exchange(ramp->done, {}));
}

void MIDIHelper::runRampStep(std::shared_ptr<Ramp> ramp) {
  const std::int64_t i = ramp->index;
  // The last step takes the end value itself, so rounding cannot miss it. With a step size of
  // 0.502, steps 1 and 2 both round to 1, and the second is not sent.
  const std::int64_t value =
      i == ramp->steps - 1 ? ramp->end : std::int64_t(std::llround(double(ramp->start) + double(i) * ramp->stepSize));
  if (!ramp->last || *ramp->last != value) {
    auto sent = transport_->send(ramp->tag, controlChangeBytes(ramp->channel, ramp->control, value));
    if (!sent) {
      midiLogger()->error("Unable to sedn MIDI event to {}. {}", midiText(transport_->outputDescription(ramp->tag)),
                      midiText(sent.error().description()));
      // A failed send gives up the rest of the ramp, but the caller still gets its completion.
      endRamp(ramp);
      return;
    }
    ramp->last = value;
  }
  ramp->timer->expires_after(ramp->pause);
  ramp->timer->async_wait([self = shared_from_this(), ramp](boost::system::error_code ec) {
    // Tested before the error code: a cancelled timer also reports an error, and a wanted cancel
    // should be logged as debug, not as a failure.
    if (ramp->cancelled) {
      midiLogger()->debug("MIDI ramp to {} cancelled at {}", midiText(self->transport_->outputDescription(ramp->tag)),
                      ramp->last.value_or(ramp->start));
      self->endRamp(ramp);
      return;
    }
    // A wait that expired just before shutdown arrives without an error code, so the flag is
    // tested as well.
    if (ec || self->isShutDown_) {
      midiLogger()->error("Unable to sedn MIDI event to {}. {}", midiText(self->transport_->outputDescription(ramp->tag)),
                      "cancelled");
      self->endRamp(ramp);
      return;
    }
    // The index advances after the pause, so the ramp ends one pause after its last value.
    ramp->index += 1;
    if (ramp->index >= ramp->steps) {
      self->endRamp(ramp);
      return;
    }
    self->runRampStep(ramp);
  });
}

void MIDIHelper::endpoints(std::function<void(std::vector<MIDIEndpoint>, std::vector<MIDIEndpoint>)> done) {
  post([self = shared_from_this(), done = std::move(done)] {
    std::vector<MIDIEndpoint> inputs, outputs;
    // If MIDI cannot start, the caller gets two empty lists rather than an error.
    if (self->doStart()) {
      inputs = self->transport_->inputEndpoints();
      outputs = self->transport_->outputEndpoints();
    }
    postToMain([done, inputs, outputs] { done(inputs, outputs); });
  });
}

void MIDIHelper::shutdown(std::function<void()> done) {
  post([self = shared_from_this(), done = std::move(done)] {
    // Set before the timers are cancelled, so that their handlers end the ramps instead of taking
    // another step.
    self->isShutDown_ = true;
    for (const auto& ramp : self->ramps_) ramp->timer->cancel();
    if (auto learner = std::exchange(self->learning_, {})) postToMain([learner] { learner(std::nullopt); });
    // Without a successful start there are no connections to remove.
    if (self->isStarted_) {
      self->transport_->removeInputConnection(kReceiveTag);
      self->transport_->removeInputConnection(kLearnTag);
    }
    if (done) postToMain(done);
  });
}

}  // namespace quorvel
