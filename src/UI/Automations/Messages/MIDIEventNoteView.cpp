/*
 * Edits a note's channel, note number and velocity as three fields over one payload binding. The
 * channel picker gets a binding for its one member, while the two steppers write theirs through
 * connectStepper(), which then calls refresh(). An edit thus goes out as a whole payload and comes
 * back as what the binding kept.
 */
#include "UI/Automations/Messages/MIDIEventNoteView.h"

#include "UI/Automations/Messages/MIDIEventChannelView.h"
#include "UI/Automations/Messages/MIDIPayloadFields.h"
#include "UI/Helpers/StepperTextField.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorvel {

MIDIEventNoteView::MIDIEventNoteView(Binding<MIDINotePayload> payload, QWidget* parent)
    : QWidget(parent), payload_(std::move(payload)) {
  const MIDINotePayload current = payload_.get();
  channel_ = new MIDIEventChannelView(
      MIDIPayloadFields::field(payload_, &MIDINotePayload::channel), this);
  note_ = new StepperTextField(QStringLiteral("Note"), static_cast<int>(current.note.value()), 0, 127, 1, 50, this);
  velocity_ =
      new StepperTextField(QStringLiteral("Velocity"), static_cast<int>(current.velocity.value()), 0, 127, 1, 50, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(channel_);
  layout->addWidget(note_);
  layout->addWidget(velocity_);

  // Connected after the steppers were built with the stored values, so building them writes
  // nothing back.
  MIDIPayloadFields::connectStepper(note_, this, payload_, &MIDINotePayload::note);
  MIDIPayloadFields::connectStepper(velocity_, this, payload_, &MIDINotePayload::velocity);
}

void MIDIEventNoteView::refresh() {
  const MIDINotePayload p = payload_.get();
  channel_->refresh();
  // refresh() also runs from the steppers' own valueChanged handler, and a signal from setValue()
  // would write the payload again.
  const QSignalBlocker noteBlocker(note_);
  const QSignalBlocker velocityBlocker(velocity_);
  if (note_->value() != p.note.value()) note_->setValue(p.note.value());
  if (velocity_->value() != p.velocity.value()) velocity_->setValue(p.velocity.value());
}

}  // namespace quorvel

#include "moc_MIDIEventNoteView.cpp"
