#pragma once

#include "Automation/Automation.h"
#include "Control/MIDITransport.h"
#include "Data/OSCServerConfiguration.h"
#include "Model/SessionConfiguration.h"
#include "UI/Automations/Actions/AutomationActionType.h"
#include "UI/Automations/Messages/AutomationEditorEnvironment.h"
#include "UI/Helpers/Binding.h"
#include "UI/Helpers/ElidedLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace quorvel {

class AutomationTriggerView;
class BusyIndicator;
class AutomationsManager;
class SequencedAutomationActionView;
class TriggerKindValue;

// The page that edits one automation: name, enabled switch and execution policy, the
// trigger (with learning a MIDI or OSC trigger from the next message that arrives), the
// steps with "Add Step" and "Test Sequence", and deletion. There is no working copy: every
// control writes the automation at once, and refresh() redraws from it. Leaving the page
// ends any learning it may have started.
class AutomationDetailsView : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(const Automation&)> onDelete;
    std::function<void(const Automation&)> onTestAutomation;
    // Leaves the page after a deletion.
    std::function<void()> dismiss;
  };

  // `environment` is handed to the nested editors; the page sets its trigger kind itself.
  AutomationDetailsView(Binding<Automation> automation, AutomationsManager* automationsManager,
                        Binding<SessionConfiguration> configuration, Actions actions,
                        AutomationEditorEnvironment environment, QWidget* parent = nullptr);
  ~AutomationDetailsView() override;

  // "If this automation is triggered while already running, ..." for the policy.
  static QString explanation(AutomationExecutionPolicy policy);
  // Why a learn could hear nothing (empty when nothing stands in its way).
  static QString oscLearnObstacle(const OSCServerConfiguration& server, bool listening);
  static QString midiLearnObstacle(const std::vector<MIDIEndpoint>& sources,
                                   const std::optional<MIDIDeviceIdentifier>& device);

  void refresh();

  // What the page's buttons and menu entries do.
  void addStep(AutomationActionType type);
  void testSequence();
  void deleteAutomation();
  void learnMIDI();
  void learnOSC();

  ElidedLabel* titleLabel() const { return title_; }
  QLineEdit* nameField() const { return name_; }
  QCheckBox* enabledSwitch() const { return enabled_; }
  QComboBox* policyPicker() const { return policy_; }
  QLabel* policyExplanation() const { return policyHelp_; }
  AutomationTriggerView* triggerView() const { return trigger_; }
  // The footer of the trigger section; hidden for message and webhook triggers.
  QWidget* learnRow() const { return learnRow_; }
  QLabel* learnStatus() const { return learnStatus_; }
  QLabel* learnHint() const { return learnHint_; }
  BusyIndicator* learnSpinner() const { return spinner_; }
  QPushButton* learnButton() const { return learn_; }
  QPushButton* testButton() const { return test_; }
  QToolButton* addStepButton() const { return addStep_; }
  QMenu* addStepMenu() const { return addStepMenu_; }
  SequencedAutomationActionView* stepList() const { return steps_; }
  QPushButton* deleteButton() const { return delete_; }
  TriggerKindValue* triggerKind() const { return triggerKind_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void write(const std::function<void(Automation&)>& change);
  void refreshLearnRow();
  void midiLearningChanged();
  void oscLearningChanged();

  Binding<Automation> automation_;
  QPointer<AutomationsManager> manager_;
  Binding<SessionConfiguration> configuration_;
  Actions actions_;
  AutomationEditorEnvironment environment_;
  TriggerKindValue* triggerKind_;
  ElidedLabel* title_;
  QPushButton* delete_;
  QLineEdit* name_;
  QCheckBox* enabled_;
  QComboBox* policy_;
  QLabel* policyHelp_;
  AutomationTriggerView* trigger_;
  QWidget* learnRow_;
  QLabel* learnStatus_;
  QLabel* learnHint_;
  BusyIndicator* spinner_;
  QPushButton* learn_;
  QPushButton* test_;
  SequencedAutomationActionView* steps_;
  QToolButton* addStep_;
  QMenu* addStepMenu_;
};

}  // namespace quorvel
