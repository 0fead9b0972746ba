#include "UI/Automations/Messages/MIDIEventCCView.h"

namespace quorvel {
MIDIEventCCView::MIDIEventCCView(Binding<MIDIControlChange> controlChange, QWidget* parent)
    : QWidget(parent), controlChange_(std::move(controlChange)), channel_(nullptr), control_(nullptr), modeTitle_(nullptr),
      mode_(nullptr), value_(nullptr), start_(nullptr), end_(nullptr), duration_(nullptr) {}
void MIDIEventCCView::refresh() {}
void MIDIEventCCView::modeChosen(int) {}
void MIDIEventCCView::write(const MIDIControlChange::Value&) {}
}  // namespace quorvel
