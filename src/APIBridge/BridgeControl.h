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

  // A window, font or scroll action by its name; "flashWindow" flashes with the defaults.
  APIResult<void> performAction(const std::string& action) const;
  // Posts a flash with the given duration, text and repeats.
  APIResult<void> flashWindow(const APIFlashWindow& flash) const;

  APIOSCServerConfig oscServer() const;
  // The OSC server settings after the request, stored; the answer waits for their start.
  APIResult<OSCServerConfiguration> updateOSCServer(const APIUpdateOSCServer& body) const;
  APIOSCServerConfig oscServerRecord(const OSCServerConfiguration& configuration) const;
  std::vector<APIOSCDestination> listOSCDestinations() const;
  std::optional<APIOSCDestination> getOSCDestination(const std::string& id) const;
  APIResult<APIOSCDestination> createOSCDestination(const APICreateOSCDestination& body) const;
  APIResult<APIOSCDestination> updateOSCDestination(const std::string& id, const APIUpdateOSCDestination& body) const;
  APIResult<void> deleteOSCDestination(const std::string& id) const;
  // The checked send and MIDI command, which the caller hands on.
  APIResult<OSCSend> oscSend(const APISendOSC& body) const;
  APIResult<MIDICommand> midiCommand(const APISendMIDI& body) const;

 private:
  const BridgeContext& context_;
};

}  // namespace quorvel
