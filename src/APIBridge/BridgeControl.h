#pragma once

#include "APIBridge/BridgeContext.h"
#include "Data/OSCServerConfiguration.h"

#include <string>

namespace quorvel {

// What the local API does beyond the configuration: window actions, OSC settings,
// destinations and sends, and MIDI sends (main thread).
class BridgeControl {
 public:
  explicit BridgeControl(const BridgeContext& context) : context_(context) {}

  // `action` is a plain name, or a JSON object naming the action under "action" with the flash values.
  APIResult<void> performAction(const std::string& action) const;
  // Posts a flash with the given "duration", "text" and "repeats".
  APIResult<void> flashWindow(const APIRecord& values) const;

  APIRecord oscServer() const;
  // The OSC server settings after the request, stored; the answer waits for their start.
  APIResult<OSCServerConfiguration> updateOSCServer(const APIRecord& body) const;
  APIRecord oscServerRecord(const OSCServerConfiguration& configuration) const;
  APIRecord listOSCDestinations() const;
  std::optional<APIRecord> getOSCDestination(const std::string& id) const;
  APIResult<APIRecord> createOSCDestination(const APIRecord& body) const;
  APIResult<APIRecord> updateOSCDestination(const std::string& id, const APIRecord& body) const;
  APIResult<void> deleteOSCDestination(const std::string& id) const;
  // The checked send and MIDI command, which the caller hands on.
  APIResult<OSCSend> oscSend(const APIRecord& body) const;
  APIResult<MIDICommand> midiCommand(const APIRecord& body) const;

 private:
  const BridgeContext& context_;
};

}  // namespace quorvel
