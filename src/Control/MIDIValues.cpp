/*
 * Builds MIDI events from plain numbers and turns devices, payloads, events and commands into
 * English text. A command's text is put together from the outside in: the command adds the device,
 * the event adds its kind, the payload adds its fields, and a control change hands its value to
 * controlChangeValueDescription. Nothing here sends or parses MIDI.
 */
#include "Control/MIDIValues.h"

#include "Control/FloatText.h"

namespace quorvel {

QString midiDisplayName(const std::optional<MIDIDeviceIdentifier>& device) {
  if (!device) return QStringLiteral("Unknown");
  if (!device->name.isEmpty()) return device->name;
  return QString::number(device->identifier);
}

QString MIDINotePayload::description() const {
  // Channels are stored from 0 and shown from 1, so a stored 0 reads as "Channel 1"; the note
  // number is shown as it is stored.
  QString text = QStringLiteral("Channel %1; Note %2").arg(channel.value() + 1).arg(note.value());
  // A velocity of 0 is left out: note 60 on stored channel 0 gives "Channel 1; Note 60", and a
  // velocity of 100 adds "; Velocity 100".
  if (velocity.value() > 0) text += QStringLiteral("; Velocity %1").arg(velocity.value());
  return text;
}

QString controlChangeValueDescription(const MIDIControlChange::Value& value) {
  if (const auto* set = std::get_if<MIDIControlChange::Set>(&value)) return QStringLiteral("Set to %1").arg(set->value);
  // Value has just two alternatives, so what is not a Set must be a Ramp; with a third one this
  // get could throw.
  const auto& ramp = std::get<MIDIControlChange::Ramp>(value);
  return QStringLiteral("Ramp from %1 to %2 over %3s").arg(ramp.startValue).arg(ramp.endValue).arg(doubleText(ramp.duration));
}

QString MIDIControlChange::description() const {
  return QStringLiteral("Channel %1; Control %2; Value %3")
      .arg(channel.value() + 1)
      .arg(control.value())
      .arg(controlChangeValueDescription(value));
}

QString MIDIProgramChange::description() const {
  return QStringLiteral("Channel %1; Program %2").arg(channel.value() + 1).arg(program.value());
}

namespace {

// Note on and note off carry the same fields; only their type tells them apart.
template <class Note>
Note notePayload(std::int64_t channel, std::int64_t note, std::int64_t velocity) {
  Note payload;
  payload.channel = channel;
  payload.note = note;
  payload.velocity = velocity;
  return payload;
}

}  // namespace

MIDIEvent MIDIEvent::noteOn(std::int64_t channel, std::int64_t note, std::int64_t velocity) {
  return {notePayload<MIDINoteOn>(channel, note, velocity)};
}

MIDIEvent MIDIEvent::noteOff(std::int64_t channel, std::int64_t note, std::int64_t velocity) {
  return {notePayload<MIDINoteOff>(channel, note, velocity)};
}

MIDIEvent MIDIEvent::controlChange(std::int64_t channel, std::int64_t control, MIDIControlChange::Value value) {
  MIDIControlChange cc;
  cc.channel = channel;
  cc.control = control;
  cc.value = value;
  return {cc};
}

MIDIEvent MIDIEvent::programChange(std::int64_t channel, std::int64_t program) {
  MIDIProgramChange pc;
  pc.channel = channel;
  pc.program = program;
  return {pc};
}

QString MIDIEvent::description() const {
  // The case numbers are positions in MIDIEvent::Value. Reordering the alternatives there would
  // still compile, as each has a description(), but would put the wrong label in front.
  switch (value.index()) {
    case 0: return QStringLiteral("Note On; ") + std::get<0>(value).description();
    case 1: return QStringLiteral("Note Off; ") + std::get<1>(value).description();
    case 2: return QStringLiteral("Control Change; ") + std::get<2>(value).description();
    default: return QStringLiteral("Program Change; ") + std::get<3>(value).description();
  }
}

QString MIDICommand::description() const {
  QString devicePart = device ? QStringLiteral("%1 (%2)").arg(device->name).arg(device->identifier)
                              : QStringLiteral("Unknown");
  return devicePart + QLatin1Char(' ') + event.description();
}

}  // namespace quorvel
