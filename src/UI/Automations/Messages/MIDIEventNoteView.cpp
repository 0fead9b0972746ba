#include "UI/Automations/Messages/MIDIEventNoteView.h"

namespace quorvel {
MIDIEventNoteView::MIDIEventNoteView(Binding<MIDINotePayload> payload, QWidget* parent)
    : QWidget(parent), payload_(std::move(payload)), channel_(nullptr), note_(nullptr), velocity_(nullptr) {}
void MIDIEventNoteView::refresh() {}
}  // namespace quorvel
