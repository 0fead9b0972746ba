/*
 * Edits a program change as a channel picker and a stepper over one payload binding. An edit of
 * either reads the payload, replaces one member and writes the whole back, so the other member
 * survives. The stepper's handler then calls refresh(), which brings the kept values on screen.
 */
#include "UI/Automations/Messages/MIDIEventPCView.h"

#include "UI/Automations/Messages/MIDIEventChannelView.h"
#include "UI/Automations/Messages/MIDIPayloadFields.h"
#include "UI/Helpers/StepperTextField.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorvel {

MIDIEventPCView::MIDIEventPCView(Binding<MIDIProgramChange> payload, QWidget* parent)
    : QWidget(parent), payload_(std::move(payload)) {
  channel_ = new MIDIEventChannelView(
      MIDIPayloadFields::field(payload_, &MIDIProgramChange::channel), this);
  program_ = new StepperTextField(QStringLiteral("Program"), static_cast<int>(payload_.get().program.value()), 0, 127,
                                  1, 50, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(channel_);
  layout->addWidget(program_);

  MIDIPayloadFields::connectStepper(program_, this, payload_, &MIDIProgramChange::program);
}

void MIDIEventPCView::refresh() {
  const MIDIProgramChange p = payload_.get();
  channel_->refresh();
  // Keeps setValue() from emitting valueChanged, which would write the payload back while it is
  // only being shown.
  const QSignalBlocker blocker(program_);
  if (program_->value() != p.program.value()) program_->setValue(p.program.value());
}

}  // namespace quorvel

#include "moc_MIDIEventPCView.cpp"
