#include "UI/Automations/Messages/MIDIEventView.h"

namespace quorvel {
MIDIEventView::MIDIEventView(Binding<MIDIEvent> event, QWidget* parent)
    : QWidget(parent), event_(std::move(event)), title_(new QLabel(this)), picker_(new QComboBox(this)), form_(nullptr) {}
void MIDIEventView::refresh() {}
void MIDIEventView::typeChosen(int) {}
void MIDIEventView::showPayloadEditor(MIDIEventType) {}
}  // namespace quorvel
