#pragma once

#include "Automation/Automation.h"
#include "Model/SessionConfiguration.h"
#include "UI/Automations/AutomationTriggerType.h"
#include "UI/Automations/Messages/AutomationEditorEnvironment.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvel {

class AutomationsManager;

// An automation's trigger: the "Trigger" picker of kinds and, below it, the editor of the
// current kind. Choosing another kind replaces the trigger by that kind's default; choosing
// the current kind changes nothing.
class AutomationTriggerView : public QWidget {
  Q_OBJECT

 public:
  // `configuration` is only read: the first channel or group of a new message trigger, and
  // the channels the message filter offers.
  AutomationTriggerView(Binding<AutomationTrigger> trigger, AutomationsManager* automationsManager,
                        Binding<SessionConfiguration> configuration, AutomationEditorEnvironment environment,
                        QWidget* parent = nullptr);

  // Re-reads the trigger: a new kind editor when the kind changed, else the editor updated in place.
  void refresh();
  void chooseKind(AutomationTriggerType type);

  QComboBox* kindPicker() const { return picker_; }
  // MessageFilterView, MIDICommandView, OSCTriggerView or HTTPWebhookTriggerView.
  QWidget* kindEditor() const { return editor_; }

 private:
  void rebuildEditor(AutomationTriggerType type);
  template <class Payload>
  Binding<Payload> payloadBinding(Payload drawn);

  Binding<AutomationTrigger> trigger_;
  QPointer<AutomationsManager> automationsManager_;
  Binding<SessionConfiguration> configuration_;
  AutomationEditorEnvironment environment_;
  QComboBox* picker_;
  QVBoxLayout* editorSlot_;
  QPointer<QWidget> editor_;
  std::optional<AutomationTriggerType> editorType_;
};

}  // namespace quorvel
