/*
 * Builds a card that edits one step through two narrower bindings, one for its delay and one for
 * its action, both layered over the step binding. Each write goes straight to that binding, and
 * refresh() makes both editors read it again. Removal is not done here: the menu action calls the
 * callback given by the owner.
 */
#include "UI/Automations/SequencedAutomationStepView.h"

#include "Automation/AutomationsManager.h"
#include "UI/Automations/Actions/AutomationActionView.h"
#include "UI/Automations/AutomationActionDelayView.h"
#include "UI/Automations/AutomationIcon.h"
#include "UI/Settings/SettingsControls.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel {

SequencedAutomationStepView::SequencedAutomationStepView(Binding<SequencedAutomationAction> step,
                                                         AutomationsManager* automationsManager,
                                                         Binding<SessionConfiguration> configuration,
                                                         AutomationEditorEnvironment environment,
                                                         std::function<void()> remove, QWidget* parent)
    : QFrame(parent), step_(std::move(step)), remove_(std::move(remove)) {
  setObjectName(QStringLiteral("automation-step"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 8);

  auto* header = new QHBoxLayout;
  // The closures hold their own copy of the binding, so they do not depend on this view's
  // lifetime.
  auto stepBinding = step_;
  delay_ = new AutomationActionDelayView(tr("Delay"), Binding<double>([stepBinding] { return stepBinding.get().delay; },
                                                                      [stepBinding](double delay) {
                                                                        // Reads the step again at the moment of writing, so
                                                                        // a delay edit keeps an action changed since the
                                                                        // card was built. The action binding below does the
                                                                        // same for the delay.
                                                                        auto value = stepBinding.get();
                                                                        value.delay = delay;
                                                                        stepBinding.set(value);
                                                                      }));
  header->addWidget(delay_);
  header->addStretch();
  menu_ = new QToolButton;
  menu_->setAutoRaise(true);
  menu_->setPopupMode(QToolButton::InstantPopup);
  menu_->setToolTip(tr("Remove Steps"));
  menu_->setAccessibleName(tr("Remove Steps"));
  const QIcon ellipsis = AutomationIcon::icon(QStringLiteral("ellipsis.circle"), this);
  // The button carries no other text, so without the icon it would be blank.
  if (ellipsis.isNull()) menu_->setText(QStringLiteral("\u22EF"));
  else menu_->setIcon(ellipsis);
  menu_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
  SettingsControls::makeSecondary(menu_);
  auto* menu = new QMenu(menu_);
  removeAction_ = menu->addAction(AutomationIcon::icon(QStringLiteral("trash"), this), tr("Remove Step"));
  menu_->setMenu(menu);
  header->addWidget(menu_);
  layout->addLayout(header);

  action_ = new AutomationActionView(
      Binding<AutomationAction>([stepBinding] { return stepBinding.get().action; },
                                [stepBinding](const AutomationAction& action) {
                                  auto value = stepBinding.get();
                                  value.action = action;
                                  stepBinding.set(value);
                                }),
      std::move(configuration), environment);
  layout->addWidget(action_);

  connect(removeAction_, &QAction::triggered, this, [this] {
    // The callback may be empty, and calling an empty std::function throws.
    if (remove_) remove_();
  });
}

void SequencedAutomationStepView::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  // A light rounded outline around the whole card, drawn rather than styled: a style sheet
  // would fix the palette of everything in the card and leave it behind a change of appearance.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(128, 128, 128, 64), 1));
  painter.setBrush(Qt::NoBrush);
  // A pen one unit wide is centred on its path, so the half-unit inset keeps the stroke inside the
  // widget. On a card 100 wide the path runs from 0.5 to 99.5 and the line covers 0 to 100.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

void SequencedAutomationStepView::refresh() {
  delay_->refresh();
  action_->refresh();
}

}  // namespace quorvel

#include "moc_SequencedAutomationStepView.cpp"
