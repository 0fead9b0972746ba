/*
 * Edits one automation behind a binding: its name, state, policy, trigger and steps. The page's
 * own controls and the two child editors hand their changes to write(), which alters a fresh copy,
 * stores it and refreshes the whole page. Learning takes a longer path: the page asks the manager
 * to listen, the manager's signals lead back to midiLearningChanged() or oscLearningChanged(), and
 * the captured input is written into the trigger and then cleared from the manager. Hiding or
 * destroying the page ends learning. The manager, the data controller and the endpoint list may
 * each be null, which leaves out the parts that need them.
 */
#include "UI/Automations/AutomationDetailsView.h"

#include "UI/Channels/FormStyle.h"
#include "UI/Helpers/StatusColors.h"

#include "Automation/AutomationsManager.h"
#include "Control/MIDIEndpointResolution.h"
#include "Data/DataController.h"
#include "UI/Automations/Messages/MIDIEndpointList.h"
#include "UI/Automations/AutomationIcon.h"
#include "UI/Automations/AutomationTriggerView.h"
#include "UI/Automations/Messages/TriggerKindValue.h"
#include "UI/Automations/SequencedAutomationActionView.h"
#include "UI/Helpers/BusyIndicator.h"
#include "UI/Helpers/SecondaryText.h"
#include "UI/Settings/HelpText.h"
#include "UI/Settings/SettingsControls.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

// Both policies return inside the switch; the empty text after it covers a value that matches
// neither. Without a default label, compilers can warn when a new policy has no text here.
QString AutomationDetailsView::explanation(AutomationExecutionPolicy policy) {
  switch (policy) {
    case AutomationExecutionPolicy::cancelAndRestart:
      return QStringLiteral(
          "If this automation is triggered while already running, cancel the current sequence and restart from the "
          "beginning.");
    case AutomationExecutionPolicy::ignoreIfRunning:
      return QStringLiteral(
          "If this automation is triggered while already running, ignore the new trigger and let the current sequence "
          "finish.");
  }
  return {};
}

AutomationDetailsView::AutomationDetailsView(Binding<Automation> automation, AutomationsManager* automationsManager,
                                             Binding<SessionConfiguration> configuration, Actions actions,
                                             AutomationEditorEnvironment environment, QWidget* parent)
    : QWidget(parent),
      automation_(std::move(automation)),
      manager_(automationsManager),
      configuration_(std::move(configuration)),
      actions_(std::move(actions)),
      environment_(std::move(environment)) {
  triggerKind_ = new TriggerKindValue(this);
  // Seeded from the stored trigger and put into environment_ before the trigger and step editors
  // are built, because both are given environment_ in their constructors. refresh() keeps the
  // value current afterwards.
  triggerKind_->setValue(quorvel::triggerKind(automation_.get().trigger));
  environment_.triggerKind = triggerKind_;

  auto* layout = new QVBoxLayout(this);

  // Title and the destructive toolbar item.
  auto* top = new QHBoxLayout;
  title_ = new ElidedLabel;
  QFont titleFont = title_->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
  title_->setFont(titleFont);
  top->addWidget(title_, 1);
  delete_ = new QPushButton(tr("Delete Automation"));
  delete_->setIcon(AutomationIcon::icon(QStringLiteral("trash"), this));
  StatusColors::apply(delete_, Tone::error);
  top->addWidget(delete_);
  layout->addLayout(top);

  // Name, enabled and execution policy.
  auto* general = SettingsControls::section();
  auto* form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  name_ = new QLineEdit;
  name_->setAccessibleName(tr("Name"));
  form->addRow(SettingsControls::plainLabel(tr("Name")), name_);
  enabled_ = new QCheckBox(tr("Enabled"));
  form->addRow(enabled_);
  policy_ = new QComboBox;
  policy_->setAccessibleName(tr("Execution Policy"));
  // Items follow kAllExecutionPolicies, and the activated handler looks the index up there, but
  // refresh() selects by the enum's number. The array order and the enum values therefore have to
  // agree.
  for (auto policy : kAllExecutionPolicies) policy_->addItem(description(policy));
  FormStyle::addLabelledRow(form, tr("Execution Policy"), policy_);
  // QLayout itself has no addLayout(), hence the cast. It is unchecked, so the section's layout
  // has to be a QVBoxLayout.
  static_cast<QVBoxLayout*>(general->layout())->addLayout(form);
  policyHelp_ = HelpText::label({});
  general->layout()->addWidget(policyHelp_);
  layout->addWidget(general);

  // The trigger, with the learn row as its footer.
  auto* triggerSection = SettingsControls::section(tr("Trigger"));
  // The trigger editor sees only the trigger. Its setter goes through write(), so a change of
  // trigger also updates the shared trigger kind, the learn row and the steps.
  trigger_ = new AutomationTriggerView(
      Binding<AutomationTrigger>([this] { return automation_.get().trigger; },
                                 [this](const AutomationTrigger& trigger) {
                                   write([&trigger](Automation& a) { a.trigger = trigger; });
                                 }),
      automationsManager, configuration_, environment_);
  triggerSection->layout()->addWidget(trigger_);
  // A widget of its own around status, button and hint, so that refreshLearnRow() can hide them
  // together for a trigger that is neither MIDI nor OSC.
  learnRow_ = new QWidget;
  auto* learnColumn = new QVBoxLayout(learnRow_);
  learnColumn->setContentsMargins(0, 0, 0, 0);
  auto* learn = new QHBoxLayout;
  learn->addStretch();
  learnStatus_ = SettingsControls::plainLabel();
  learn->addWidget(learnStatus_);
  spinner_ = new BusyIndicator;
  learn->addWidget(spinner_);
  learn_ = new QPushButton;
  learn->addWidget(learn_);
  learnColumn->addLayout(learn);
  // Why a learn would wait for nothing: the OSC server is off, or no MIDI input is there.
  learnHint_ = SettingsControls::plainLabel();
  learnHint_->setObjectName(QStringLiteral("learnHint"));
  learnHint_->setWordWrap(true);
  StatusColors::apply(learnHint_, Tone::warning);
  learnColumn->addWidget(learnHint_);
  triggerSection->layout()->addWidget(learnRow_);
  layout->addWidget(triggerSection);

  // The steps.
  auto* stepsSection = SettingsControls::section();
  auto* stepsHeader = new QHBoxLayout;
  auto* stepsTitle = SettingsControls::plainLabel(tr("Action Sequence"));
  QFont headerFont = stepsTitle->font();
  headerFont.setBold(true);
  stepsTitle->setFont(headerFont);
  stepsHeader->addWidget(stepsTitle);
  stepsHeader->addStretch();
  test_ = new QPushButton(tr("Test Sequence"));
  stepsHeader->addWidget(test_);
  static_cast<QVBoxLayout*>(stepsSection->layout())->addLayout(stepsHeader);
  // Lends out the whole list of steps: a change to a single step comes back as a complete new
  // vector that replaces the stored one.
  steps_ = new SequencedAutomationActionView(
      Binding<std::vector<SequencedAutomationAction>>(
          [this] { return automation_.get().actions; },
          [this](const std::vector<SequencedAutomationAction>& steps) {
            write([&steps](Automation& a) { a.actions = steps; });
          }),
      automationsManager, configuration_, environment_);
  stepsSection->layout()->addWidget(steps_);
  auto* footer = new QHBoxLayout;
  addStep_ = new QToolButton;
  addStep_->setText(tr("Add Step"));
  addStep_->setIcon(AutomationIcon::icon(QStringLiteral("plus.circle"), this));
  addStep_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  addStep_->setPopupMode(QToolButton::InstantPopup);
  addStep_->setAutoRaise(true);
  addStepMenu_ = new QMenu(addStep_);
  for (auto type : kAllAutomationActionTypes) {
    QAction* entry = addStepMenu_->addAction(title(type));
    // Captures the type by value, since the loop variable is gone by the time an entry is chosen.
    connect(entry, &QAction::triggered, this, [this, type] { addStep(type); });
  }
  addStep_->setMenu(addStepMenu_);
  footer->addWidget(addStep_);
  footer->addStretch();
  static_cast<QVBoxLayout*>(stepsSection->layout())->addLayout(footer);
  layout->addWidget(stepsSection);
  layout->addStretch();

  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    write([&text](Automation& a) { a.name = text; });
  });
  // toggled also fires when code changes the box, unlike textEdited and activated. Qt emits
  // nothing when the state stays the same, which ends the round trip through write() and
  // refresh().
  connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { write([on](Automation& a) { a.enable = on; }); });
  connect(policy_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= int(kAllExecutionPolicies.size())) return;
    const auto policy = kAllExecutionPolicies[index];
    write([policy](Automation& a) { a.executionPolicy = policy; });
  });
  connect(learn_, &QPushButton::clicked, this, [this] {
    // Anything but an OSC trigger goes to learnMIDI(), which checks for a MIDI trigger itself and
    // does nothing without one.
    if (automation_.get().trigger.osc()) learnOSC();
    else learnMIDI();
  });
  connect(test_, &QPushButton::clicked, this, &AutomationDetailsView::testSequence);
  connect(delete_, &QPushButton::clicked, this, &AutomationDetailsView::deleteAutomation);
  if (manager_) {
    connect(manager_, &AutomationsManager::isLearningEnabledChanged, this, &AutomationDetailsView::midiLearningChanged);
    connect(manager_, &AutomationsManager::isOSCLearningChanged, this, &AutomationDetailsView::oscLearningChanged);
    // A learn that ends while another request is pending (Learn pressed twice) reports its
    // value without the flag changing again, so a value arriving after the flag fell counts too.
    connect(manager_, &AutomationsManager::lastLearningEventChanged, this, &AutomationDetailsView::midiLearningChanged);
    connect(manager_, &AutomationsManager::lastLearnedOSCMessageChanged, this, &AutomationDetailsView::oscLearningChanged);
  }
  // The learn hint depends on the server's settings and, below, on the connected MIDI inputs, so
  // it is worked out again when either changes while the page is open.
  if (environment_.dataController) {
    connect(environment_.dataController, &DataController::oscServerConfigurationChanged, this,
            &AutomationDetailsView::refreshLearnRow);
  }
  if (environment_.midiEndpoints) {
    connect(environment_.midiEndpoints, &MIDIEndpointList::endpointsChanged, this,
            &AutomationDetailsView::refreshLearnRow);
  }
  refresh();
}

// Covers a page destroyed without being hidden first, so the manager does not go on listening for
// a page that is gone.
AutomationDetailsView::~AutomationDetailsView() {
  if (manager_) manager_->stopLearning();
}

void AutomationDetailsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Leaving the page (or closing its window) ends learning; a minimised window does not.
  if (!event->spontaneous() && manager_) manager_->stopLearning();
}

// Reads the automation anew instead of keeping one between edits, so a change to one field does
// not bring back old values of the others. The change runs before this returns, which lets callers
// capture their arguments by reference.
void AutomationDetailsView::write(const std::function<void(Automation&)>& change) {
  Automation automation = automation_.get();
  change(automation);
  automation_.set(automation);
  refresh();
}

// Brings every part of the page in line with the stored automation. The trigger kind is set before
// the child editors are refreshed, so that they find the new kind and not the previous one.
void AutomationDetailsView::refresh() {
  const Automation automation = automation_.get();
  title_->setFullText(automation.name);
  SettingsControls::setText(name_, automation.name);
  SettingsControls::setChecked(enabled_, automation.enable);
  {
    const QSignalBlocker blocker(policy_);
    policy_->setCurrentIndex(int(automation.executionPolicy));
  }
  policyHelp_->setText(explanation(automation.executionPolicy));
  triggerKind_->setValue(quorvel::triggerKind(automation.trigger));
  trigger_->refresh();
  refreshLearnRow();
  steps_->refresh();
}

void AutomationDetailsView::refreshLearnRow() {
  // Kept as a local copy because midi() returns a pointer into it; calling midi() on a temporary
  // would leave the pointer dangling.
  const AutomationTrigger trigger = automation_.get().trigger;
  const MIDICommand* midi = trigger.midi();
  const bool osc = trigger.osc() != nullptr;
  learnRow_->setVisible(midi || osc);
  if (!midi && !osc) return;

  // Only the learning mode that matches the trigger counts: an OSC trigger does not show as
  // waiting while the manager learns MIDI.
  const bool waiting = manager_ && (midi ? manager_->isLearningEnabled() : manager_->isOSCLearning());
  QString status;
  // Waiting wins over an earlier result, so a new learn does not show the previous event. With
  // neither, the status stays empty and its label is hidden.
  if (waiting) {
    status = midi ? tr("Waiting for MIDI\u2026") : tr("Waiting for OSC\u2026");
    StatusColors::apply(learnStatus_, Tone::error);
  } else if (manager_ && midi && manager_->lastLearningEvent()) {
    status = manager_->lastLearningEvent()->description();
    StatusColors::apply(learnStatus_, Tone::secondary);
  } else if (manager_ && osc && manager_->lastLearnedOSCMessage()) {
    status = manager_->lastLearnedOSCMessage()->description();
    StatusColors::apply(learnStatus_, Tone::secondary);
  }
  learnStatus_->setText(status);
  learnStatus_->setVisible(!status.isEmpty());
  spinner_->setVisible(waiting);
  learn_->setText(midi ? tr("Learn") : tr("Listen for OSC\u2026"));
  // A MIDI learn listens to the trigger's device, so there is nothing to learn without one.
  learn_->setVisible(osc || (midi && midi->device));

  QString hint;
  if (osc && environment_.dataController) {
    hint = oscLearnObstacle(environment_.dataController->oscServerConfiguration(),
                            environment_.dataController->isOscServerListening());
  } else if (midi && environment_.midiEndpoints && environment_.midiEndpoints->hasAnswered()) {
    hint = midiLearnObstacle(environment_.midiEndpoints->sources(), midi->device);
  }
  learnHint_->setText(hint);
  learnHint_->setVisible(!hint.isEmpty());
}

// Names the first thing that keeps messages out, from the broadest to the narrowest, and returns
// empty text if there is none. A server that is enabled with TCP only but not listening passes the
// first two checks and gets the message with its port.
QString AutomationDetailsView::oscLearnObstacle(const OSCServerConfiguration& server, bool listening) {
  if (!server.isEnabled) {
    return tr("The OSC server is off, so no message can arrive. Turn it on in Settings, OSC, then listen again.");
  }
  if (!server.enableUDP && !server.enableTCP) {
    return tr("The OSC server takes neither UDP nor TCP, so no message can arrive. Turn one on in Settings, OSC.");
  }
  if (!listening) {
    return tr("The OSC server is not listening on port %1 (another program may hold it), so no message can arrive.")
        .arg(server.receivePort);
  }
  return {};
}

QString AutomationDetailsView::midiLearnObstacle(const std::vector<MIDIEndpoint>& sources,
                                                 const std::optional<MIDIDeviceIdentifier>& device) {
  // Said before a device is chosen too: the picker would only offer "Select a device…".
  if (sources.empty()) {
    return tr("No MIDI input is available on this computer, so this trigger cannot fire and nothing can be "
              "learned. Connect a MIDI device (and check that the system's MIDI sequencer is loaded).");
  }
  // No hint is given while no device is chosen but inputs exist. A chosen device counts as present
  // only if it resolves to one of the current sources.
  if (device && !resolveMIDIEndpoint(sources, *device)) {
    return tr("\u201C%1\u201D is not connected, so nothing can be learned from it. Connect it, or choose another "
              "device.")
        .arg(midiDisplayName(*device));
  }
  return {};
}

void AutomationDetailsView::learnMIDI() {
  const AutomationTrigger trigger = automation_.get().trigger;
  const MIDICommand* midi = trigger.midi();
  // Checks the stored trigger again instead of relying on the button being hidden, because the
  // dereference below needs a device.
  if (!manager_ || !midi || !midi->device) return;
  manager_->startMIDILearning(*midi->device);
  // Updates the row directly, so it does not depend on the manager sending a signal.
  refreshLearnRow();
}

void AutomationDetailsView::learnOSC() {
  // The temporary is enough here, as the pointer is only tested for null within this expression.
  if (!manager_ || !automation_.get().trigger.osc()) return;
  manager_->startOSCLearning();
  refreshLearnRow();
}

// Runs both when the learning flag changes and when the last event does. While learning is still
// on, it only updates the row; once it is off, a captured event is written into the trigger and
// then cleared.
void AutomationDetailsView::midiLearningChanged() {
  refreshLearnRow();
  if (!manager_ || manager_->isLearningEnabled()) return;
  const auto event = manager_->lastLearningEvent();
  // Learning that ended without an event stops here, and so does a call caused by the clearing
  // below.
  if (!event) return;
  const AutomationTrigger trigger = automation_.get().trigger;
  // A trigger that is no longer a MIDI trigger drops the learned event.
  if (const MIDICommand* midi = trigger.midi()) {
    // Keeps the trigger's device and replaces only the event that fires it.
    MIDICommand learned{midi->device, *event};
    write([&learned](Automation& a) { a.trigger = AutomationTrigger{learned}; });
  }
  QPointer<AutomationsManager> manager = manager_;
  // Clearing waits for the next turn of the event loop, because this slot may be running inside
  // the manager's own signal. The timer is tied to the manager and does not capture the page, so
  // the event is cleared even if the page has closed by then.
  QTimer::singleShot(0, manager, [manager] {
    if (manager) manager->setLastLearningEvent(std::nullopt);
  });
}

// Follows the same path as midiLearningChanged(), with the OSC flag and the last OSC message.
void AutomationDetailsView::oscLearningChanged() {
  refreshLearnRow();
  if (!manager_ || manager_->isOSCLearning()) return;
  const auto message = manager_->lastLearnedOSCMessage();
  if (!message) return;
  const AutomationTrigger trigger = automation_.get().trigger;
  if (const OSCTrigger* osc = trigger.osc()) {
    // Takes only the address from the message and keeps the trigger's argument filters: after
    // learning from /fader/1, the pattern is /fader/1 and the filters are as before.
    OSCTrigger learned{message->addressPattern, osc->argumentFilters};
    write([&learned](Automation& a) { a.trigger = AutomationTrigger{learned}; });
  }
  QPointer<AutomationsManager> manager = manager_;
  QTimer::singleShot(0, manager, [manager] {
    if (manager) manager->setLastLearnedOSCMessage(std::nullopt);
  });
}

void AutomationDetailsView::addStep(AutomationActionType type) {
  // Appends the step at the end with a fresh UUID, so two steps of the same type still have
  // different ids.
  write([type](Automation& a) { a.actions.push_back({QUuid::createUuid(), 0, defaultAction(type)}); });
}

void AutomationDetailsView::testSequence() {
  // Hands over the automation as stored now, including edits made on this page, since each of them
  // is written at once.
  if (actions_.onTestAutomation) actions_.onTestAutomation(automation_.get());
}

void AutomationDetailsView::deleteAutomation() {
  // Copied before the callback runs, because the binding may have nothing left to read once the
  // automation is removed. The page is dismissed after the deletion, and either callback may be
  // unset.
  const Automation automation = automation_.get();
  if (actions_.onDelete) actions_.onDelete(automation);
  if (actions_.dismiss) actions_.dismiss();
}

}  // namespace quorvel

#include "moc_AutomationDetailsView.cpp"
