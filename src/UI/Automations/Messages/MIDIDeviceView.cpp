#include "UI/Automations/Messages/MIDIDeviceView.h"

namespace quorvel {
MIDIDeviceView::MIDIDeviceView(Binding<std::optional<MIDIDeviceIdentifier>> device, bool isInput, MIDIEndpointList* endpoints,
                               QWidget* parent)
    : QWidget(parent), device_(std::move(device)), isInput_(isInput), endpoints_(endpoints), title_(new QLabel(this)),
      picker_(new QComboBox(this)) {}
void MIDIDeviceView::refresh() {}
void MIDIDeviceView::chosen(int) {}
}  // namespace quorvel
