#pragma once

#include "Control/MIDIValues.h"
#include "UI/Helpers/Binding.h"
#include "UI/Helpers/StepperTextField.h"

#include <QPointer>

#include <cstdint>

namespace quorvel {

// How the MIDI payload editors write one field: read the payload, change the field, write the
// whole payload through the binding at once.
struct MIDIPayloadFields {
  // One field of the payload as a binding of its own (for the channel picker).
  template <class Payload>
  static Binding<std::int64_t> field(Binding<Payload> payload, MIDIClamped Payload::*member) {
    return Binding<std::int64_t>([payload, member] { return (payload.get().*member).value(); },
                                 [payload, member](const std::int64_t& value) {
                                   auto p = payload.get();
                                   p.*member = value;
                                   payload.set(p);
                                 });
  }

  // Each value of the stepper written into one field. The write may replace the editor (the
  // payload's owner rebuilds it); an editor still there shows what was kept.
  template <class Editor, class Payload>
  static void connectStepper(StepperTextField* stepper, Editor* editor, Binding<Payload> payload,
                             MIDIClamped Payload::*member) {
    QObject::connect(stepper, &StepperTextField::valueChanged, editor, [editor, payload, member](double value) {
      auto p = payload.get();
      p.*member = static_cast<std::int64_t>(value);
      QPointer<Editor> guard(editor);
      payload.set(p);
      if (guard) guard->refresh();
    });
  }
};

}  // namespace quorvel
