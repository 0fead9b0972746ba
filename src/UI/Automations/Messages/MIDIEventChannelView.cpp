#include "UI/Automations/Messages/MIDIEventChannelView.h"

namespace quorvel {
MIDIEventChannelView::MIDIEventChannelView(Binding<std::int64_t> channel, QWidget* parent)
    : QWidget(parent), channel_(std::move(channel)), title_(new QLabel(this)), picker_(new QComboBox(this)) {}
void MIDIEventChannelView::refresh() {}
}  // namespace quorvel
