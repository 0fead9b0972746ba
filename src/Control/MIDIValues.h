/*
 * Defines plain MIDI values: devices, the note, control and program payloads, and the event and
 * command that wrap them. An event carries one payload in a variant, and a command pairs an event
 * with an optional device. The structs compare field by field, and their channels and seven-bit
 * numbers get their ranges from the two helper functions that initialise them.
 */
#pragma once

#include "CommonHelpers/Clamped.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace quorvel {

// A MIDI endpoint as the MIDI system reports it.
struct MIDIDeviceIdentifier {
  std::int32_t identifier = 0;
  QString name;

  // Both fields count, so the same identifier under a new name compares as a different device.
  friend bool operator==(const MIDIDeviceIdentifier&, const MIDIDeviceIdentifier&) = default;
};

// "Unknown" without a device, else the name, else the identifier.
QString midiDisplayName(const std::optional<MIDIDeviceIdentifier>& device);

using MIDIClamped = Clamped<std::int64_t>;

inline MIDIClamped midiChannel(std::int64_t v) { return MIDIClamped(v, ClosedRange<std::int64_t>{0, 16}); }
// A MIDI data byte carries seven bits, hence 0 to 127 for notes, velocities, controls and
// programs.
inline MIDIClamped midiSevenBit(std::int64_t v) { return MIDIClamped(v, ClosedRange<std::int64_t>{0, 127}); }

struct MIDINotePayload {
  MIDIClamped channel = midiChannel(0);
  MIDIClamped note = midiSevenBit(0);
  MIDIClamped velocity = midiSevenBit(0);

  QString description() const;
  friend bool operator==(const MIDINotePayload&, const MIDINotePayload&) = default;
};

// Adds no fields: its own type is what lets MIDIEvent::Value tell a note on from a note off.
struct MIDINoteOn : MIDINotePayload {
  friend bool operator==(const MIDINoteOn&, const MIDINoteOn&) = default;
};
struct MIDINoteOff : MIDINotePayload {
  friend bool operator==(const MIDINoteOff&, const MIDINoteOff&) = default;
};

struct MIDIControlChange {
  // Set and Ramp hold bare integers with no range attached, unlike the clamped channel and control
  // beside them.
  struct Set {
    std::int64_t value = 0;
    friend bool operator==(const Set&, const Set&) = default;
  };
  struct Ramp {
    std::int64_t startValue = 0;
    std::int64_t endValue = 0;
    double duration = 0;  // seconds
    friend bool operator==(const Ramp&, const Ramp&) = default;
  };
  using Value = std::variant<Set, Ramp>;

  MIDIClamped channel = midiChannel(0);
  MIDIClamped control = midiSevenBit(0);
  Value value = Set{};

  QString description() const;
  friend bool operator==(const MIDIControlChange&, const MIDIControlChange&) = default;
};

QString controlChangeValueDescription(const MIDIControlChange::Value& value);

struct MIDIProgramChange {
  MIDIClamped channel = midiChannel(0);
  MIDIClamped program = midiSevenBit(0);

  QString description() const;
  friend bool operator==(const MIDIProgramChange&, const MIDIProgramChange&) = default;
};

// Alternatives in case order: note on, note off, control change, program change.
struct MIDIEvent {
  using Value = std::variant<MIDINoteOn, MIDINoteOff, MIDIControlChange, MIDIProgramChange>;
  // A default event holds the first alternative, a note on with channel, note and velocity 0.
  Value value;

  static MIDIEvent noteOn(std::int64_t channel, std::int64_t note, std::int64_t velocity);
  static MIDIEvent noteOff(std::int64_t channel, std::int64_t note, std::int64_t velocity);
  static MIDIEvent controlChange(std::int64_t channel, std::int64_t control, MIDIControlChange::Value value);
  static MIDIEvent programChange(std::int64_t channel, std::int64_t program);

  QString description() const;
  friend bool operator==(const MIDIEvent&, const MIDIEvent&) = default;
};

struct MIDICommand {
  std::optional<MIDIDeviceIdentifier> device;
  MIDIEvent event;

  // "<name> (<id>) <event>", or "Unknown <event>" without a device.
  QString description() const;
  friend bool operator==(const MIDICommand&, const MIDICommand&) = default;
};

}  // namespace quorvel
