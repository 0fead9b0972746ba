#pragma once

#include "Control/MIDIValues.h"
#include "UI/Automations/Messages/MIDIEndpointList.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace quorvel {

// The "Device" picker of a MIDI command: the endpoints the system offers now, a chosen device
// that is gone shown as "<name> (Disconnected)" (found as the MIDI engine finds it: by name
// first, so a renumbered device is still the one chosen), and "Select a device…" only while none is
// chosen. Every choice is written through the binding at once; call refresh() after the
// bound value changed elsewhere. Follows the endpoint list as it changes.
class MIDIDeviceView : public QWidget {
  Q_OBJECT

 public:
  MIDIDeviceView(Binding<std::optional<MIDIDeviceIdentifier>> device, bool isInput, MIDIEndpointList* endpoints,
                 QWidget* parent = nullptr);

  void refresh();

  QLabel* titleLabel() const { return title_; }
  QComboBox* picker() const { return picker_; }

 private:
  void chosen(int index);

  Binding<std::optional<MIDIDeviceIdentifier>> device_;
  bool isInput_;
  QPointer<MIDIEndpointList> endpoints_;
  // What each entry of the picker stands for.
  std::vector<std::optional<MIDIDeviceIdentifier>> options_;
  QLabel* title_;
  QComboBox* picker_;
};

}  // namespace quorvel
