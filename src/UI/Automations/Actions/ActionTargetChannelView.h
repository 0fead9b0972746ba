#pragma once

#include "Automation/AutomationAction.h"
#include "Model/SessionConfiguration.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QWidget>

#include <optional>

namespace quorvel {

// Which channels a clear, mark-read or send-text action works on: a "Channel" picker of
// "All Channels", "Selected Channel", "Dynamic" and the configuration's channels and groups,
// and for a dynamic target a field for its channel name or index template. A stored item that
// no longer exists shows as the italic "Invalid Channel" and stays stored until the person
// chooses another target.
// Value passing: reads `target` on refresh() and writes it through the binding on every edit.
class ActionTargetChannelView : public QWidget {
  Q_OBJECT

 public:
  ActionTargetChannelView(Binding<AutomationTarget> target, SessionConfiguration configuration,
                          QWidget* parent = nullptr);

  // The configuration as it is now; re-reads the target and rebuilds the options.
  void setConfiguration(SessionConfiguration configuration);
  void refresh();

  // What the picker does when the user chooses an option (a dynamic choice keeps its template).
  void choose(const AutomationTarget& target);

  QComboBox* picker() const { return picker_; }
  // The target each entry of the picker stands for; none for the divider.
  const QList<std::optional<AutomationTarget>>& options() const { return options_; }
  QLineEdit* templateField() const { return template_; }
  QLabel* templateLabel() const { return templateLabel_; }

 private:
  bool exists(const QUuid& id) const;
  void write(const AutomationTarget& target);

  Binding<AutomationTarget> target_;
  SessionConfiguration configuration_;
  QList<std::optional<AutomationTarget>> options_;
  QList<QString> shownTexts_;
  bool shownInvalid_ = false;
  QFormLayout* form_;
  QComboBox* picker_;
  QLabel* templateLabel_;
  QLineEdit* template_;
};

}  // namespace quorvel
