#include "UI/Automations/ActionRowView.h"

#include "UI/Automations/AutomationIcon.h"
#include "UI/Automations/AutomationSummary.h"
#include "UI/Automations/ConfigurationAutomations.h"
#include "UI/Helpers/ElidedLabel.h"
#include "UI/Helpers/SecondaryText.h"
#include "UI/Helpers/ShownName.h"
#include "UI/Settings/SettingsControls.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel {

namespace {

ElidedLabel* summaryLabel() {
  auto* label = new ElidedLabel;
  // The row is as wide as the list, never as its longest summary: the summary takes what is left.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

QLabel* boldLabel(const QString& text) {
  auto* label = SettingsControls::plainLabel(text);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QHBoxLayout* summaryLine(QLabel* title, ElidedLabel* summary) {
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(4);
  line->addWidget(title);
  line->addWidget(summary, 1);
  return line;
}

}  // namespace

QColor ActionRowView::color(const QPalette& palette, Emphasis emphasis) {
  switch (emphasis) {
    case Emphasis::primary: return palette.color(QPalette::Active, QPalette::WindowText);
    case Emphasis::secondary: return SecondaryText::color(palette);
    case Emphasis::tertiary: return SecondaryText::color(palette);
  }
  return palette.color(QPalette::WindowText);
}

ActionRowView::ActionRowView(Automation automation, Binding<SessionConfiguration> configuration, QWidget* parent)
    : QWidget(parent), automation_(std::move(automation)), configuration_(std::move(configuration)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 4, 6, 4);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  // A long name is cut with "…" rather than widening the list.
  name_ = new ElidedLabel;
  QFont bold = name_->font();
  bold.setBold(true);
  name_->setFont(bold);
  name_->setObjectName(QStringLiteral("name"));
  texts->addWidget(name_);
  triggerTitle_ = boldLabel(tr("Trigger:"));
  triggerSummary_ = summaryLabel();
  triggerSummary_->setObjectName(QStringLiteral("trigger-summary"));
  texts->addLayout(summaryLine(triggerTitle_, triggerSummary_));
  actionsTitle_ = boldLabel(tr("Actions:"));
  actionsSummary_ = summaryLabel();
  actionsSummary_->setObjectName(QStringLiteral("actions-summary"));
  texts->addLayout(summaryLine(actionsTitle_, actionsSummary_));
  row->addLayout(texts, 1);

  enable_ = new QCheckBox;
  enable_->setAccessibleName(tr("Enable"));
  enable_->setToolTip(tr("Enable"));
  row->addWidget(enable_, 0, Qt::AlignVCenter);

  auto* chevron = new QLabel;
  const QIcon chevronIcon = AutomationIcon::icon(QStringLiteral("chevron.right"), this);
  if (chevronIcon.isNull()) {
    chevron->setTextFormat(Qt::PlainText);
    chevron->setText(QStringLiteral("\u203A"));
  } else {
    chevron->setPixmap(chevronIcon.pixmap(12, 12));
  }
  SettingsControls::makeSecondary(chevron);
  row->addWidget(chevron, 0, Qt::AlignVCenter);

  connect(enable_, &QCheckBox::toggled, this, &ActionRowView::setEnabledInConfiguration);
  refresh();
}

void ActionRowView::setAutomation(Automation automation) {
  automation_ = std::move(automation);
  refresh();
}

void ActionRowView::refresh() {
  const SessionConfiguration configuration = configuration_.get();
  name_->setFullText(automation_.name);
  const QString trigger = AutomationSummary::trigger(automation_.trigger, configuration);
  const QString actions = AutomationSummary::steps(automation_.actions, configuration);
  triggerSummary_->setFullText(trigger);
  actionsSummary_->setFullText(actions);
  // What a screen reader says for the row (and, through the list, for its item).
  const QString name = ShownName::orUntitled(automation_.name);
  setAccessibleName(name);
  setAccessibleDescription(tr("Trigger: %1. Actions: %2").arg(trigger, actions));
  enable_->setAccessibleName(tr("Enable %1").arg(name));

  const bool on = automation_.enable;
  const QPalette& base = palette();
  SettingsControls::setTextColor(name_, color(base, on ? Emphasis::primary : Emphasis::secondary));
  for (QLabel* label : std::initializer_list<QLabel*>{triggerTitle_, triggerSummary_, actionsTitle_, actionsSummary_}) {
    SettingsControls::setTextColor(label, color(base, on ? Emphasis::secondary : Emphasis::tertiary));
  }
  const auto stored = ConfigurationAutomations::find(configuration, automation_.id);
  SettingsControls::setChecked(enable_, stored && stored->enable);
}

void ActionRowView::setEnabledInConfiguration(bool enabled) {
  SessionConfiguration configuration = configuration_.get();
  const qsizetype index = ConfigurationAutomations::indexOf(configuration, automation_.id);
  if (index < 0) return;
  auto automations = configuration.automations();
  automations[index].set_enable(enabled);
  configuration.setAutomations(automations);
  configuration_.set(configuration);
}

}  // namespace quorvel

#include "moc_ActionRowView.cpp"
