#pragma once

#include "Control/OSCTrigger.h"
#include "UI/Automations/Messages/AutomationEditorEnvironment.h"
#include "UI/Helpers/Binding.h"

#include <QWidget>

namespace quorvel {

class OSCAddressAutocompleteField;

// The address pattern of an OSC trigger, with completions not narrowed to any destination.
// The trigger's argument filters are kept as they are.
class OSCTriggerView : public QWidget {
  Q_OBJECT

 public:
  OSCTriggerView(Binding<OSCTrigger> trigger, AutomationEditorEnvironment environment, QWidget* parent = nullptr);

  void refresh();
  OSCAddressAutocompleteField* addressField() const { return address_; }

 private:
  Binding<OSCTrigger> trigger_;
  OSCAddressAutocompleteField* address_;
};

}  // namespace quorvel
