#pragma once

#include "CommonHelpers/Actor.h"
#include "Control/MIDIValues.h"
#include "Control/MIDITransport.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <boost/asio/steady_timer.hpp>

namespace quorvel {

// The single gateway to MIDI: one input connection for the devices that triggers name, a learn
// mode for one device, and one output connection per device, control-change ramps included. An
// actor over a MIDITransport; completions and received commands arrive on the main thread.
class MIDIHelper : public Actor, public std::enable_shared_from_this<MIDIHelper> {
 public:
  static inline const QString kReceiveTag = QStringLiteral("com.quorvel.midi-receive");
  static inline const QString kLearnTag = QStringLiteral("com.quorvel.quorvel-settings");
  // Received commands waiting for the main thread beyond this are dropped (and logged).
  static constexpr int kMaxPendingDeliveries = 1024;

  // `startupDisabled`: the "disableMIDIOnStartup" setting; MIDI then stays off for the run.
  static std::shared_ptr<MIDIHelper> create(ActorRuntime& runtime, std::unique_ptr<MIDITransport> transport,
                                            bool startupDisabled);
  MIDIHelper(ActorRuntime& runtime, std::unique_ptr<MIDITransport> transport, bool startupDisabled);
  ~MIDIHelper() override;

  void setCommandHandler(QObject* context, std::function<void(const MIDICommand&)> handler);

  // Only the first call does anything; every operation that needs MIDI calls it first.
  void start(std::function<void(bool started)> done = {});
  // Replaces the receive connection with one for these devices.
  void updateInputConnection(const std::vector<MIDIDeviceIdentifier>& devices, std::function<void()> done = {});
  // The next convertible event from this device, or none after a cancel, a new learn or a failure.
  void learnMIDICommand(const MIDIDeviceIdentifier& device, std::function<void(std::optional<MIDIEvent>)> done);
  void cancelLearning();
  // Done when everything is sent: for a ramp, after its duration or once it is cancelled.
  // `owner` names the run a ramp belongs to, for cancelRamps.
  void send(const MIDICommand& command, std::function<void()> done = {}, const QUuid& owner = {});
  // Stops the running ramps of this owner where they are; sends after this call are not affected.
  void cancelRamps(const QUuid& owner);
  void endpoints(std::function<void(std::vector<MIDIEndpoint> inputs, std::vector<MIDIEndpoint> outputs)> done);
  // Ends running ramps and pending learns; nothing is received afterwards.
  void shutdown(std::function<void()> done = {});

 private:
  struct Ramp;
  bool doStart();
  std::optional<QString> outputConnection(const std::optional<MIDIDeviceIdentifier>& device);
  void deliver(const std::optional<MIDIEndpoint>& source, const std::vector<MIDIBytes>& batch);
  void learnt(const MIDIEvent& event);
  void runRampStep(std::shared_ptr<Ramp> ramp);
  void endRamp(const std::shared_ptr<Ramp>& ramp);

  std::unique_ptr<MIDITransport> transport_;
  bool startupDisabled_;
  bool didAttemptStart_ = false;
  bool isStarted_ = false;
  bool isShutDown_ = false;
  std::function<void(std::optional<MIDIEvent>)> learning_;
  std::set<std::shared_ptr<Ramp>> ramps_;
  QPointer<QObject> handlerContext_;
  std::function<void(const MIDICommand&)> handler_;
  std::shared_ptr<std::atomic<int>> pendingDeliveries_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace quorvel
