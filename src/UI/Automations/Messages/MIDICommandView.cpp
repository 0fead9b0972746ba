/*
 * Splits one MIDI command between a device editor and an event editor. Each nested binding reads
 * the whole command, replaces its own member and writes the result back, so the other member
 * survives. Choosing a device also runs refresh(), which creates, updates or removes the event
 * editor to match.
 */
#include "UI/Automations/Messages/MIDICommandView.h"

#include "UI/Automations/Messages/MIDIDeviceView.h"
#include "UI/Automations/Messages/MIDIEventView.h"

#include <QVBoxLayout>

namespace quorvel {

MIDICommandView::MIDICommandView(Binding<MIDICommand> command, bool isInput, MIDIEndpointList* endpoints,
                                 QWidget* parent)
    : QWidget(parent), command_(std::move(command)) {
  device_ = new MIDIDeviceView(Binding<std::optional<MIDIDeviceIdentifier>>(
                                   [this] { return command_.get().device; },
                                   [this](const std::optional<MIDIDeviceIdentifier>& device) {
                                     // The event stays as it is.
                                     auto c = command_.get();
                                     c.device = device;
                                     // The write may lead to this view being destroyed, so
                                     // refresh() runs only if it still exists.
                                     QPointer<MIDICommandView> guard(this);
                                     command_.set(c);
                                     if (guard) refresh();
                                   }),
                               isInput, endpoints, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(device_);
  refresh();
}

void MIDICommandView::refresh() {
  const MIDICommand command = command_.get();
  device_->refresh();
  if (!command.device) {
    // Hidden, not cleared.
    if (event_) {
      layout()->removeWidget(event_);
      event_->hide();
      // Deletion waits for the event loop, but the pointer is cleared now, so eventView() is null
      // at once and choosing a device again builds a new editor from the stored event.
      event_->deleteLater();
      event_ = nullptr;
    }
    return;
  }
  if (event_) {
    event_->refresh();
    return;
  }
  // This setter needs no refresh() here: changing the event cannot change whether a device is
  // chosen.
  event_ = new MIDIEventView(Binding<MIDIEvent>([this] { return command_.get().event; },
                                                [this](const MIDIEvent& event) {
                                                  auto c = command_.get();
                                                  c.event = event;
                                                  command_.set(c);
                                                }),
                             this);
  layout()->addWidget(event_);
  event_->show();  // at once, not on the next turn of the event loop
}

}  // namespace quorvel

#include "moc_MIDICommandView.cpp"
