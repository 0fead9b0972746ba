#include "UI/Automations/Messages/MIDIEndpointList.h"

#include "Control/MIDIHelper.h"

namespace quorvel {
MIDIEndpointList::MIDIEndpointList(Fetch fetch, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), fetch_(std::move(fetch)) {}
MIDIEndpointList* MIDIEndpointList::forHelper(std::shared_ptr<MIDIHelper>, QObject* parent) {
  return new MIDIEndpointList({}, kPollInterval, parent);
}
void MIDIEndpointList::refresh() {}
void MIDIEndpointList::setEndpoints(std::vector<MidiEndpoint> sources, std::vector<MidiEndpoint> destinations) {
  sources_ = std::move(sources);
  destinations_ = std::move(destinations);
  emit endpointsChanged();
}
}  // namespace quorvel
