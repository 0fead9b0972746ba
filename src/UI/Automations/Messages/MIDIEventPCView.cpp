#include "UI/Automations/Messages/MIDIEventPCView.h"

namespace quorvel {
MIDIEventPCView::MIDIEventPCView(Binding<MIDIProgramChange> payload, QWidget* parent)
    : QWidget(parent), payload_(std::move(payload)), channel_(nullptr), program_(nullptr) {}
void MIDIEventPCView::refresh() {}
}  // namespace quorvel
