/*
 * Shows the stored channel as a combo box whose entry index is the stored value itself. A choice
 * goes from the picker into the binding, and refresh() then reads the binding back, so the picker
 * shows what was kept.
 */
#include "UI/Automations/Messages/MIDIEventChannelView.h"

#include "UI/Automations/Messages/MessageEditorStyle.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quorvel {

MIDIEventChannelView::MIDIEventChannelView(Binding<std::int64_t> channel, QWidget* parent)
    : QWidget(parent),
      channel_(std::move(channel)),
      title_(MessageEditorStyle::plainLabel(tr("Channel"))),
      picker_(new QComboBox) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(MessageEditorStyle::pickerRow(title_, picker_, this));
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    if (index < 0) return;
    // The write may delete this view, if the binding's owner rebuilds its editors, so refresh()
    // runs only while the guard is set.
    QPointer<MIDIEventChannelView> guard(this);
    channel_.set(index);
    if (guard) refresh();
  });
  refresh();
}

void MIDIEventChannelView::refresh() {
  QStringList entries;
  for (int channel = 1; channel <= 16; ++channel) entries << tr("Channel %1").arg(channel);
  const std::int64_t stored = channel_.get();
  MessageEditorStyle::setEntries(picker_, entries, stored >= 0 && stored <= 15 ? static_cast<int>(stored) : -1);
}

}  // namespace quorvel

#include "moc_MIDIEventChannelView.cpp"
