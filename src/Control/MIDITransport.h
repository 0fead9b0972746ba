#pragma once

#include "Control/MIDIValues.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <tl/expected.hpp>
#include <vector>

namespace quorvel {

struct MIDIEndpoint {
  std::int32_t uniqueID = 0;
  QString name;
  QString displayName;
  friend bool operator==(const MIDIEndpoint&, const MIDIEndpoint&) = default;
};

struct MIDIError {
  QString message;
  QString description() const { return message; }
};

using MIDIBytes = std::vector<std::uint8_t>;

// The system MIDI layer as the MIDI helper uses it: connections under text tags, endpoints
// matched by unique identifier with the name as fallback. Handlers may run on any thread.
class MIDITransport {
 public:
  using ReceiveHandler = std::function<void(const std::optional<MIDIEndpoint>& source, const std::vector<MIDIBytes>& batch)>;

  virtual ~MIDITransport() = default;

  virtual tl::expected<void, MIDIError> start() = 0;
  virtual std::vector<MIDIEndpoint> inputEndpoints() = 0;
  virtual std::vector<MIDIEndpoint> outputEndpoints() = 0;

  virtual tl::expected<void, MIDIError> addInputConnection(const QString& tag,
                                                           const std::vector<MIDIDeviceIdentifier>& devices,
                                                           ReceiveHandler handler) = 0;
  virtual void removeInputConnection(const QString& tag) = 0;

  virtual bool hasOutputConnection(const QString& tag) = 0;
  virtual tl::expected<void, MIDIError> addOutputConnection(const QString& tag, const MIDIDeviceIdentifier& device) = 0;
  virtual tl::expected<void, MIDIError> send(const QString& tag, const MIDIBytes& message) = 0;
  virtual QString outputDescription(const QString& tag) = 0;
};

}  // namespace quorvel
