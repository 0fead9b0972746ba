#pragma once

#include "Control/MIDIValues.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <tl/expected.hpp>
#include <vector>

namespace quorvel {

struct MidiEndpoint {
  std::int32_t uniqueID = 0;
  QString name;
  QString displayName;
  friend bool operator==(const MidiEndpoint&, const MidiEndpoint&) = default;
};

struct MidiError {
  QString message;
  QString description() const { return message; }
};

using MidiBytes = std::vector<std::uint8_t>;

// The system MIDI layer as the MIDI helper uses it: connections under text tags, endpoints
// matched by unique identifier with the name as fallback. Handlers may run on any thread.
class MidiTransport {
 public:
  using ReceiveHandler = std::function<void(const std::optional<MidiEndpoint>& source, const std::vector<MidiBytes>& batch)>;

  virtual ~MidiTransport() = default;

  virtual tl::expected<void, MidiError> start() = 0;
  virtual std::vector<MidiEndpoint> inputEndpoints() = 0;
  virtual std::vector<MidiEndpoint> outputEndpoints() = 0;

  virtual tl::expected<void, MidiError> addInputConnection(const QString& tag,
                                                           const std::vector<MIDIDeviceIdentifier>& devices,
                                                           ReceiveHandler handler) = 0;
  virtual void removeInputConnection(const QString& tag) = 0;

  virtual bool hasOutputConnection(const QString& tag) = 0;
  virtual tl::expected<void, MidiError> addOutputConnection(const QString& tag, const MIDIDeviceIdentifier& device) = 0;
  virtual tl::expected<void, MidiError> send(const QString& tag, const MidiBytes& message) = 0;
  virtual QString outputDescription(const QString& tag) = 0;
};

}  // namespace quorvel
