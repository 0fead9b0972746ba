#pragma once

#include "Automation/AutomationAction.h"
#include "Model/SessionConfiguration.h"
#include "UI/Automations/Messages/AutomationEditorEnvironment.h"
#include "UI/Helpers/Binding.h"

#include <QFrame>
#include <QPointer>
#include <QToolButton>

#include <functional>

namespace quorvel {

class AutomationActionDelayView;
class AutomationActionView;
class AutomationsManager;

// One step of an automation as a framed card: the wait before it and a menu to remove it in
// the header, the editor of its action below.
class SequencedAutomationStepView : public QFrame {
  Q_OBJECT

 public:
  SequencedAutomationStepView(Binding<SequencedAutomationAction> step, AutomationsManager* automationsManager,
                              Binding<SessionConfiguration> configuration, AutomationEditorEnvironment environment,
                              std::function<void()> remove, QWidget* parent = nullptr);

  void refresh();

  AutomationActionDelayView* delayView() const { return delay_; }
  AutomationActionView* actionView() const { return action_; }
  // The icon-only menu holding "Remove Step".
  QToolButton* menuButton() const { return menu_; }
  QAction* removeAction() const { return removeAction_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Binding<SequencedAutomationAction> step_;
  std::function<void()> remove_;
  AutomationActionDelayView* delay_;
  AutomationActionView* action_;
  QToolButton* menu_;
  QAction* removeAction_;
};

}  // namespace quorvel
