/*
 * Shows a picker of trigger kinds above an editor for the current kind, both fed from one trigger
 * binding. Choosing a kind writes its default trigger and then calls refresh(), which reads the
 * binding again and either updates the editor in place or has rebuildEditor() replace it. Each
 * editor works through a narrower binding made by payloadBinding(), which reads and writes just
 * its own payload inside the trigger.
 */
#include "UI/Automations/AutomationTriggerView.h"

#include "Automation/AutomationsManager.h"
#include "UI/Automations/HTTPWebhookTriggerView.h"
#include "UI/Automations/MessageFilterView.h"
#include "UI/Automations/Messages/KindPickerForm.h"
#include "UI/Automations/Messages/MIDICommandView.h"
#include "UI/Automations/OSCTriggerView.h"
#include "UI/Settings/SettingsControls.h"

#include <QSignalBlocker>

namespace quorvel {

AutomationTriggerView::AutomationTriggerView(Binding<AutomationTrigger> trigger, AutomationsManager* automationsManager,
                                             Binding<SessionConfiguration> configuration,
                                             AutomationEditorEnvironment environment, QWidget* parent)
    : QWidget(parent),
      trigger_(std::move(trigger)),
      automationsManager_(automationsManager),
      configuration_(std::move(configuration)),
      environment_(std::move(environment)) {
  const KindPickerForm frame = KindPickerForm::create(this, tr("Trigger"));
  picker_ = frame.picker;
  editorSlot_ = frame.editorSlot;
  // Items are added in the order of the kinds, so an item's index is also the kind's enum value:
  // midi is item 1. The handler below and refresh() both rely on this.
  for (auto type : kAllAutomationTriggerTypes) picker_->addItem(label(type), rawValue(type));

  // activated is emitted for a choice by the person and not for setCurrentIndex, so refresh() does
  // not come back through here. It is also emitted when the current item is chosen again, which
  // chooseKind() ignores.
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < int(kAllAutomationTriggerTypes.size())) chooseKind(kAllAutomationTriggerTypes[index]);
  });
  refresh();
}

void AutomationTriggerView::chooseKind(AutomationTriggerType type) {
  // Without this return, picking the current kind again would replace the settings already entered
  // with the defaults.
  if (triggerType(trigger_.get()) == type) return;
  trigger_.set(defaultTrigger(type, configuration_.get()));
  refresh();
}

// Narrows the trigger binding to one alternative. The lambdas capture a copy of the binding and
// not this view, so they do not depend on its lifetime. If the trigger has changed to another
// kind, reading gives `drawn`, the payload the editor was built with, and writing does nothing.
template <class Payload>
Binding<Payload> AutomationTriggerView::payloadBinding(Payload drawn) {
  auto trigger = trigger_;
  return Binding<Payload>(
      [trigger, drawn] {
        const AutomationTrigger current = trigger.get();
        if (const auto* payload = std::get_if<Payload>(&current.value)) return *payload;
        return drawn;
      },
      [trigger](const Payload& payload) {
        // An editor left over from another kind must not turn the trigger back into its kind.
        if (!std::holds_alternative<Payload>(trigger.get().value)) return;
        trigger.set(AutomationTrigger{payload});
      });
}

void AutomationTriggerView::refresh() {
  const AutomationTrigger trigger = trigger_.get();
  const AutomationTriggerType type = triggerType(trigger);
  {
    // Keeps the picker's index signals quiet while it is brought in line with the stored kind.
    const QSignalBlocker blocker(picker_);
    picker_->setCurrentIndex(int(type));
  }
  // editor_ is a QPointer, so it is null before the first build and also if the widget was
  // destroyed elsewhere; both lead to a new editor.
  if (editorType_ != type || !editor_) {
    rebuildEditor(type);
    return;
  }
  // With the kind unchanged, the existing editor is kept and only re-reads its values, so the
  // widget being typed in is not replaced.
  if (auto* filter = qobject_cast<MessageFilterView*>(editor_)) filter->refresh();
  else if (auto* midi = qobject_cast<MIDICommandView*>(editor_)) midi->refresh();
  else if (auto* osc = qobject_cast<OSCTriggerView*>(editor_)) osc->refresh();
  else if (auto* webhook = qobject_cast<HTTPWebhookTriggerView*>(editor_)) webhook->refresh();
}

// `type` must be the kind the trigger holds now, as refresh() passes it; otherwise std::get
// throws.
void AutomationTriggerView::rebuildEditor(AutomationTriggerType type) {
  if (editor_) {
    // deleteLater() waits for the event loop, so the old editor may still be running its own
    // signal handler when it is replaced. Hiding it first keeps two editors from showing together
    // until then.
    editor_->hide();
    editor_->deleteLater();
  }
  const AutomationTrigger trigger = trigger_.get();
  QWidget* editor = nullptr;
  switch (type) {
    case AutomationTriggerType::message:
      editor = new MessageFilterView(payloadBinding(std::get<MessageFilter>(trigger.value)), configuration_, QString());
      break;
    case AutomationTriggerType::midi:
      editor = new MIDICommandView(payloadBinding(std::get<MIDICommand>(trigger.value)), false,
                                   environment_.midiEndpoints.data());
      break;
    case AutomationTriggerType::osc:
      editor = new OSCTriggerView(payloadBinding(std::get<OSCTrigger>(trigger.value)), environment_);
      break;
    case AutomationTriggerType::httpWebhook: {
      const auto webhook = std::get<AutomationTrigger::HTTPWebhook>(trigger.value);
      auto payload = payloadBinding(webhook);
      // The webhook editor edits a plain string, so this wraps the payload binding once more.
      // Writes still pass through payloadBinding()'s check of the kind.
      editor = new HTTPWebhookTriggerView(Binding<QString>([payload] { return payload.get().path; },
                                                           [payload](const QString& path) {
                                                             payload.set(AutomationTrigger::HTTPWebhook{path});
                                                           }));
      break;
    }
  }
  // Recorded together, since refresh() compares both to decide whether this editor can stay.
  editor_ = editor;
  editorType_ = type;
  editorSlot_->addWidget(editor);
}

}  // namespace quorvel

#include "moc_AutomationTriggerView.cpp"
