#include "UI/Automations/Messages/MIDICommandView.h"
#include "UI/Automations/Messages/MIDIDeviceView.h"

namespace quorvel {
MIDICommandView::MIDICommandView(Binding<MIDICommand> command, bool isInput, MIDIEndpointList* endpoints, QWidget* parent)
    : QWidget(parent), command_(std::move(command)),
      device_(new MIDIDeviceView(Binding<std::optional<MIDIDeviceIdentifier>>::constant(std::nullopt), isInput, endpoints, this)) {}
void MIDICommandView::refresh() {}
}  // namespace quorvel
