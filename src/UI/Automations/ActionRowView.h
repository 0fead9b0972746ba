#pragma once

#include "UI/Helpers/ElidedLabel.h"

#include "Automation/Automation.h"
#include "Model/SessionConfiguration.h"
#include "UI/Helpers/Binding.h"
#include "UI/Helpers/ElidedLabel.h"

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

namespace quorvel {

// One automation in the automation list: its name, what triggers it, what its steps do, a
// switch that enables it and a chevron. Names of channels and groups are looked up in the
// configuration on every refresh. The row reacts only to its switch; opening it is the
// list's job.
class ActionRowView : public QWidget {
  Q_OBJECT

 public:
  ActionRowView(Automation automation, Binding<SessionConfiguration> configuration, QWidget* parent = nullptr);

  const Automation& automation() const { return automation_; }
  // Shows another value of the same row (the list's copy after a change).
  void setAutomation(Automation automation);

  QLabel* nameLabel() const { return name_; }
  // The summaries without their bold "Trigger:" and "Actions:" labels.
  ElidedLabel* triggerSummary() const { return triggerSummary_; }
  ElidedLabel* actionsSummary() const { return actionsSummary_; }
  QCheckBox* enableSwitch() const { return enable_; }

  // Primary, secondary and tertiary text colours of the palette.
  enum class Emphasis { primary, secondary, tertiary };
  static QColor color(const QPalette& palette, Emphasis emphasis);

 private:
  void refresh();
  void setEnabledInConfiguration(bool enabled);

  Automation automation_;
  Binding<SessionConfiguration> configuration_;
  ElidedLabel* name_;
  QLabel* triggerTitle_;
  ElidedLabel* triggerSummary_;
  QLabel* actionsTitle_;
  ElidedLabel* actionsSummary_;
  QCheckBox* enable_;
};

}  // namespace quorvel
