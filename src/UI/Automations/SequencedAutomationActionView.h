#pragma once

#include "Automation/AutomationAction.h"
#include "Model/SessionConfiguration.h"
#include "UI/Automations/Messages/AutomationEditorEnvironment.h"
#include "UI/Helpers/Binding.h"

#include <QHash>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>

#include <vector>

namespace quorvel {

class AutomationsManager;
class SequencedAutomationStepView;

// The steps of an automation in the order they run, numbered from 1, each with its step
// editor. Rows are found by the step's id, never by position: they can be dragged into
// another order, duplicated and deleted, and an edit reaches the step with the row's id
// wherever it now stands. Adding steps is the editor page's job.
class SequencedAutomationActionView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kNumberWidth = 18;
  static constexpr const char* kStepMimeType = "application/x-quorvel-automation-step";

  SequencedAutomationActionView(Binding<std::vector<SequencedAutomationAction>> actions,
                                AutomationsManager* automationsManager, Binding<SessionConfiguration> configuration,
                                AutomationEditorEnvironment environment, QWidget* parent = nullptr);

  // Follows the steps: rows of steps that stay are updated in place.
  void refresh();

  // The step list's operations, run at once (the menus defer them to after they close).
  // `destination` is a position before the moved steps are taken out.
  void moveSteps(const QList<int>& sources, int destination);
  void duplicateStep(const SequencedAutomationAction& step);
  void deleteStep(const SequencedAutomationAction& step);

  // The binding a row edits its step through.
  Binding<SequencedAutomationAction> stepBinding(const SequencedAutomationAction& step) const;

  QLabel* emptyText() const { return empty_; }
  // In list order.
  QList<SequencedAutomationStepView*> stepViews() const;
  QList<QLabel*> numberLabels() const;
  // The row's context menu: "Duplicate", then "Delete". The caller owns it.
  QMenu* makeRowMenu(int row);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Row {
    QUuid id;
    QWidget* widget = nullptr;
    QLabel* number = nullptr;
    SequencedAutomationStepView* step = nullptr;
  };
  Row makeRow(const SequencedAutomationAction& step);
  void later(std::function<void()> operation);
  int dropPosition(const QPoint& at) const;

  Binding<std::vector<SequencedAutomationAction>> actions_;
  QPointer<AutomationsManager> automationsManager_;
  Binding<SessionConfiguration> configuration_;
  AutomationEditorEnvironment environment_;
  QLabel* empty_;
  QVBoxLayout* rowsLayout_;
  QList<Row> rows_;
};

}  // namespace quorvel
