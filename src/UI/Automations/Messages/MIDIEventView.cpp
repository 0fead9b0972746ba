/*
 * Edits a MIDI event by pairing a type picker with an editor built for the type in use. The type
 * is derived from the bound event, so both a choice of another type and a change from elsewhere
 * end in refresh(), which either updates the present editor or has showPayloadEditor() build
 * another. The payload editors are given bindings that unpack the payload from the bound event on
 * reading and wrap it into an event on writing.
 */
#include "UI/Automations/Messages/MIDIEventView.h"

#include "UI/Automations/Messages/MIDIEventCCView.h"
#include "UI/Automations/Messages/MIDIEventNoteView.h"
#include "UI/Automations/Messages/MIDIEventPCView.h"
#include "UI/Automations/Messages/MessageEditorStyle.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quorvel {

MIDIEventView::MIDIEventView(Binding<MIDIEvent> event, QWidget* parent)
    : QWidget(parent), event_(std::move(event)), title_(MessageEditorStyle::plainLabel(tr("Event"))), picker_(new QComboBox) {
  // Entries are added in enum order, so the picker's index, the index in kAllMIDIEventTypes and
  // the enum value are the same number.
  for (MIDIEventType type : kAllMIDIEventTypes) picker_->addItem(label(type));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->addWidget(MessageEditorStyle::pickerRow(title_, picker_, this));
  connect(picker_, &QComboBox::activated, this, &MIDIEventView::typeChosen);
  refresh();
}

void MIDIEventView::typeChosen(int index) {
  if (index < 0 || index >= static_cast<int>(kAllMIDIEventTypes.size())) return;
  // Choosing the type already shown keeps the event as it is.
  if (kAllMIDIEventTypes[index] == eventType(event_.get())) return;
  // The write may delete this view; the guard tells afterwards whether refresh() can still run.
  QPointer<MIDIEventView> guard(this);
  event_.set(defaultEvent(kAllMIDIEventTypes[index]));
  if (guard) refresh();
}

void MIDIEventView::refresh() {
  const MIDIEventType type = eventType(event_.get());
  {
    const QSignalBlocker blocker(picker_);
    picker_->setCurrentIndex(static_cast<int>(type));
  }
  // An editor of the same type is kept and updated, so its widgets and their focus survive an
  // edit. Going from Note On to Note Off builds a new one although both use MIDIEventNoteView,
  // because the old one's writer captured the old type.
  if (payloadType_ == type && payload_) {
    if (auto* note = qobject_cast<MIDIEventNoteView*>(payload_)) note->refresh();
    if (auto* cc = qobject_cast<MIDIEventCCView*>(payload_)) cc->refresh();
    if (auto* pc = qobject_cast<MIDIEventPCView*>(payload_)) pc->refresh();
    return;
  }
  showPayloadEditor(type);
}

void MIDIEventView::showPayloadEditor(MIDIEventType type) {
  if (payload_) {
    layout_->removeWidget(payload_);
    payload_->hide();
    payload_->deleteLater();  // may be running the edit that changed the type
  }
  payloadType_ = type;
  // Each editor writes its payload back as an event of its own type.
  auto rewrap = [this, type](const MIDINotePayload& payload) {
    // The payload alone does not tell on from off; the captured type decides, so a note-off stays
    // a note-off when its velocity is edited.
    MIDIEvent event = type == MIDIEventType::noteOff ? MIDIEvent{MIDINoteOff{payload}} : MIDIEvent{MIDINoteOn{payload}};
    event_.set(event);
  };
  switch (type) {
    case MIDIEventType::noteOn:
    case MIDIEventType::noteOff:
      payload_ = new MIDIEventNoteView(Binding<MIDINotePayload>(
                                           [this]() -> MIDINotePayload {
                                             // get_if() returns a pointer into the variant, so the
                                             // event is held in a local while the payload is
                                             // copied out.
                                             const MIDIEvent event = event_.get();
                                             if (const auto* on = std::get_if<MIDINoteOn>(&event.value)) return *on;
                                             if (const auto* off = std::get_if<MIDINoteOff>(&event.value)) return *off;
                                             // Can be reached when the event has changed type
                                             // while this editor waits for its deletion, as its
                                             // stepper handler may refresh it once more.
                                             return {};
                                           },
                                           rewrap),
                                       this);
      break;
    case MIDIEventType::controlChange:
      payload_ = new MIDIEventCCView(Binding<MIDIControlChange>(
                                         [this]() -> MIDIControlChange {
                                           const MIDIEvent event = event_.get();
                                           if (const auto* cc = std::get_if<MIDIControlChange>(&event.value)) return *cc;
                                           return {};
                                         },
                                         [this](const MIDIControlChange& cc) { event_.set(MIDIEvent{cc}); }),
                                     this);
      break;
    case MIDIEventType::programChange:
      payload_ = new MIDIEventPCView(Binding<MIDIProgramChange>(
                                         [this]() -> MIDIProgramChange {
                                           const MIDIEvent event = event_.get();
                                           if (const auto* pc = std::get_if<MIDIProgramChange>(&event.value)) return *pc;
                                           return {};
                                         },
                                         [this](const MIDIProgramChange& pc) { event_.set(MIDIEvent{pc}); }),
                                     this);
      break;
  }
  layout_->addWidget(payload_);
  payload_->show();  // at once, not on the next turn of the event loop
}

}  // namespace quorvel

#include "moc_MIDIEventView.cpp"
