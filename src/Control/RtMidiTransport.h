#pragma once

#include "Control/MIDITransport.h"

#include <QHash>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

class RtMidiIn;
class RtMidiOut;

namespace quorvel {

// The MIDI layer on the ALSA sequencer through RtMidi. An endpoint's unique identifier is its
// sequencer address (client × 256 + port), its name "client name:port name"; stored devices
// find their port by name first (resolveMIDIEndpoint). Not thread-safe: the MIDI helper calls it on its strand.
class RtMidiTransport : public MIDITransport {
 public:
  explicit RtMidiTransport(QString clientName = QStringLiteral("Quorvel Client"));
  ~RtMidiTransport() override;

  // Whether the system offers a MIDI sequencer at all.
  static bool sequencerAvailable();
  // "Name 14:0" as RtMidi lists ALSA ports -> endpoint.
  static MIDIEndpoint endpointFromPortName(const QString& portName);

  tl::expected<void, MIDIError> start() override;
  std::vector<MIDIEndpoint> inputEndpoints() override;
  std::vector<MIDIEndpoint> outputEndpoints() override;
  tl::expected<void, MIDIError> addInputConnection(const QString& tag, const std::vector<MIDIDeviceIdentifier>& devices,
                                                   ReceiveHandler handler) override;
  void removeInputConnection(const QString& tag) override;
  bool hasOutputConnection(const QString& tag) override;
  tl::expected<void, MIDIError> addOutputConnection(const QString& tag, const MIDIDeviceIdentifier& device) override;
  tl::expected<void, MIDIError> send(const QString& tag, const MIDIBytes& message) override;
  QString outputDescription(const QString& tag) override;

  struct InputPort;

 private:
  struct Output {
    std::unique_ptr<RtMidiOut> port;
    MIDIEndpoint endpoint;
  };
  std::optional<unsigned> findPort(bool input, const MIDIDeviceIdentifier& device);

  QString clientName_;
  std::unique_ptr<RtMidiIn> probeIn_;
  std::unique_ptr<RtMidiOut> probeOut_;
  std::map<QString, std::vector<std::unique_ptr<InputPort>>> inputs_;
  std::map<QString, Output> outputs_;
};

}  // namespace quorvel
