#pragma once

#include "Control/MIDIValues.h"
#include "UI/Automations/Messages/MIDIEventType.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace quorvel {

// The "Event" type picker of a MIDI event and, below it, the editor of the current type's
// payload. Choosing another type replaces the event by that type's default; choosing the
// current one keeps it.
// Every edit is written through the binding at once; call refresh() after the bound value
// changed elsewhere.
class MIDIEventView : public QWidget {
  Q_OBJECT

 public:
  explicit MIDIEventView(Binding<MIDIEvent> event, QWidget* parent = nullptr);

  void refresh();

  QLabel* titleLabel() const { return title_; }
  QComboBox* typePicker() const { return picker_; }
  // The payload editor on screen: a MIDIEventNoteView, MIDIEventCCView or MIDIEventPCView.
  QWidget* payloadEditor() const { return payload_; }

 private:
  void typeChosen(int index);
  void showPayloadEditor(MIDIEventType type);

  Binding<MIDIEvent> event_;
  QLabel* title_;
  QComboBox* picker_;
  QVBoxLayout* layout_;
  QWidget* payload_ = nullptr;
  std::optional<MIDIEventType> payloadType_;
};

}  // namespace quorvel
