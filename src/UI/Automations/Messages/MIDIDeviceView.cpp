/*
 * Fills a combo box from the endpoint list and the stored device, and writes the user's choice
 * back. refresh() rebuilds options_ and the labels together, and chosen() uses the picker's index
 * to look up the value in options_. A change of the endpoint list or of the choice runs refresh()
 * again.
 */
#include "UI/Automations/Messages/MIDIDeviceView.h"

#include "Control/MIDIEndpointResolution.h"
#include "UI/Automations/Messages/MessageEditorStyle.h"
#include "UI/Helpers/ComboBoxFitting.h"

#include <QVBoxLayout>

namespace quorvel {

MIDIDeviceView::MIDIDeviceView(Binding<std::optional<MIDIDeviceIdentifier>> device, bool isInput,
                               MIDIEndpointList* endpoints, QWidget* parent)
    : QWidget(parent),
      device_(std::move(device)),
      isInput_(isInput),
      endpoints_(endpoints),
      title_(MessageEditorStyle::plainLabel(tr("Device"))),
      picker_(new QComboBox) {
  ComboBoxFitting::askForWholeChoice(picker_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(MessageEditorStyle::pickerRow(title_, picker_, this));
  connect(picker_, &QComboBox::activated, this, &MIDIDeviceView::chosen);
  if (endpoints_) connect(endpoints_, &MIDIEndpointList::endpointsChanged, this, &MIDIDeviceView::refresh);
  refresh();
}

void MIDIDeviceView::chosen(int index) {
  if (index < 0 || index >= static_cast<int>(options_.size())) return;
  // Copied out before the write, because refresh() empties options_ and the write may lead to it.
  const auto value = options_[index];
  QPointer<MIDIDeviceView> guard(this);
  device_.set(value);
  if (guard) refresh();
}

void MIDIDeviceView::refresh() {
  const std::optional<MIDIDeviceIdentifier> current = device_.get();
  const std::vector<MIDIEndpoint> list = endpoints_ ? endpoints_->endpoints(isInput_) : std::vector<MIDIEndpoint>{};

  // options_ and labels must grow in step: entry i of one describes entry i of the other.
  options_.clear();
  QStringList labels;
  // The endpoint the stored device stands for, by the rule the MIDI engine uses (a device
  // plugged in again under a new number is still the same device).
  const auto resolved = current ? resolveMIDIEndpoint(list, *current) : std::nullopt;
  int selected = -1;
  if (!current) {
    options_.push_back(std::nullopt);
    labels << tr("Select a device\u2026");
    selected = 0;
  } else if (!resolved) {
    // An unplugged device stays chosen and visible.
    options_.push_back(current);
    labels << tr("%1 (Disconnected)").arg(current->name);
    selected = 0;
  }
  // The number of entries ahead of the endpoints: 1 with a prompt or a disconnected device,
  // otherwise 0. A stored device resolved to position 2 of the list therefore selects entry 0 + 2.
  const int first = static_cast<int>(options_.size());
  for (const MIDIEndpoint& endpoint : list) {
    // The stored identifier keeps the endpoint's name, while the picker shows its displayName.
    options_.push_back(MIDIDeviceIdentifier{endpoint.uniqueID, endpoint.name});
    labels << endpoint.displayName;
  }
  if (resolved) selected = first + static_cast<int>(*resolved);
  MessageEditorStyle::setEntries(picker_, labels, selected);
}

}  // namespace quorvel

#include "moc_MIDIDeviceView.cpp"
