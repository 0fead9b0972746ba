/*
 * Edits one action through a kind picker and an editor built for the kind shown. Data flows
 * through nested bindings: an editor writes its payload, payloadBinding() wraps that in an action,
 * and action_ passes it on. refresh() goes the other way, comparing the stored variant index with
 * editorIndex_ to choose between updating the editor in place and replacing it. The editor,
 * refreshEditor_ and editorIndex_ describe the same kind and are changed together in
 * rebuildEditor().
 */
#include "UI/Automations/Actions/AutomationActionView.h"

#include "UI/Automations/Actions/ActionTargetChannelView.h"
#include "UI/Automations/Actions/ChannelSelectionActionView.h"
#include "UI/Automations/Actions/FlashWindowActionView.h"
#include "UI/Automations/Actions/HTTPRequestActionView.h"
#include "UI/Automations/Actions/SendTextToChannelActionView.h"
#include "UI/Automations/Messages/KindPickerForm.h"
#include "UI/Automations/Messages/MIDICommandView.h"
#include "UI/Automations/Messages/OSCSendView.h"

#include <QPointer>
#include <QSignalBlocker>

namespace quorvel {

AutomationActionView::AutomationActionView(Binding<AutomationAction> action,
                                           Binding<SessionConfiguration> configuration,
                                           AutomationEditorEnvironment environment, QWidget* parent)
    : QWidget(parent),
      action_(std::move(action)),
      configuration_(std::move(configuration)),
      environment_(std::move(environment)) {
  const KindPickerForm frame = KindPickerForm::create(this, QStringLiteral("Operation"));
  picker_ = frame.picker;
  editorSlot_ = frame.editorSlot;
  picker_->setObjectName(QStringLiteral("operationPicker"));
  // Entries are added in the order of kAllAutomationActionTypes, so a picker index is also a
  // kind's position and a variant index. The handler below and refresh() both depend on that.
  for (AutomationActionType type : kAllAutomationActionTypes) picker_->addItem(title(type));
  // `activated` also reports choosing the kind already shown, which keeps the action.
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < int(kAllAutomationActionTypes.size())) chooseKind(kAllAutomationActionTypes[index]);
  });
  // editorIndex_ starts at -1, which no variant index equals, so this first call builds the
  // editor.
  refresh();
}

void AutomationActionView::chooseKind(AutomationActionType type) {
  // Choosing the kind already shown keeps the action as it is.
  if (type == actionType(action_.get())) return;
  // The write can run code that deletes this view, so the guard is taken before it and checked
  // before any member is used again.
  QPointer<AutomationActionView> self(this);
  action_.set(defaultAction(type));
  if (self) refresh();
}

void AutomationActionView::refresh() {
  const AutomationAction action = action_.get();
  {
    // Keeps the picker silent while it is brought into line with the stored action, so a refresh
    // is not reported as a change.
    const QSignalBlocker blocker(picker_);
    picker_->setCurrentIndex(int(actionType(action)));
  }
  // Only a change of kind costs a new editor. With the same kind the widget stays, and with it the
  // focus and the text being typed. For a kind without settings refreshEditor_ is empty, so
  // neither branch has anything to do.
  if (editorIndex_ != int(action.value.index())) {
    rebuildEditor(action);
  } else if (refreshEditor_) {
    refreshEditor_();
  }
}

// The payload of the case shown; writes wrap it in an action of that case. A write that finds
// the step holding another kind by then is dropped rather than turning the step back.
template <class Payload>
Binding<Payload> AutomationActionView::payloadBinding() {
  // std::get throws when the action holds another alternative, so this must be called for the kind
  // currently stored; rebuildEditor() does so from within the matching case. The copy is what the
  // getter falls back on later: if the step turns from MIDI to OSC while the old MIDI editor
  // awaits deletion, that editor still reads a MIDI payload. Both lambdas capture this view, so
  // the binding must not outlive it.
  const Payload drawn = std::get<Payload>(action_.get().value);
  return Binding<Payload>(
      [this, drawn] {
        const AutomationAction action = action_.get();
        const auto* payload = std::get_if<Payload>(&action.value);
        return payload ? *payload : drawn;
      },
      [this](const Payload& payload) {
        if (!std::holds_alternative<Payload>(action_.get().value)) return;
        action_.set(AutomationAction{payload});
      });
}

// Narrows a payload binding to its target. A write builds a whole new Payload from the target
// alone, so this fits only payloads with no other setting to preserve; the send-text payload also
// carries a text and gets the full binding instead.
template <class Payload>
Binding<AutomationTarget> AutomationActionView::targetBinding() {
  Binding<Payload> payload = payloadBinding<Payload>();
  return Binding<AutomationTarget>([payload] { return payload.get().target; },
                                   [payload](const AutomationTarget& target) { payload.set(Payload{target}); });
}

// Replaces the editor without writing to the action. The caller passes the action it has just
// read, and payloadBinding() reads the stored one again, so both must hold the same kind.
void AutomationActionView::rebuildEditor(const AutomationAction& action) {
  if (editor_) {
    editorSlot_->removeWidget(editor_);
    editor_->hide();
    // The rebuild may have been started by a signal from this very editor, so it is deleted from
    // the event loop and not while its own code may still be running. Until then it is hidden and
    // out of the layout.
    editor_->deleteLater();
    editor_ = nullptr;
  }
  // The old callback holds a bare pointer to the editor just discarded. Clearing it here also
  // covers kinds without settings, which assign no new one.
  refreshEditor_ = nullptr;
  editorIndex_ = int(action.value.index());

  switch (actionType(action)) {
    case AutomationActionType::flashWindow: {
      auto* view = new FlashWindowActionView(payloadBinding<FlashWindowPayload>());
      refreshEditor_ = [view] { view->refresh(); };
      editor_ = view;
      break;
    }
    case AutomationActionType::selectChannel: {
      // The inner binding turns the payload into a plain id for the picker and back, and is
      // captured by value because this local ends with the case.
      const Binding<AutomationAction::SelectChannel> payload = payloadBinding<AutomationAction::SelectChannel>();
      auto* view = new ChannelSelectionActionView(
          Binding<QUuid>([payload] { return payload.get().channelID; },
                         [payload](const QUuid& id) { payload.set(AutomationAction::SelectChannel{id}); }),
          configuration_.get());
      // Channels may have been added, renamed or removed since the last refresh, so the current
      // configuration is handed over each time; setConfiguration() re-reads the stored id as well.
      refreshEditor_ = [this, view] { view->setConfiguration(configuration_.get()); };
      editor_ = view;
      break;
    }
    case AutomationActionType::clearTranscript: {
      auto* view = new ActionTargetChannelView(targetBinding<ClearTranscriptPayload>(), configuration_.get());
      refreshEditor_ = [this, view] { view->setConfiguration(configuration_.get()); };
      editor_ = view;
      break;
    }
    case AutomationActionType::markTranscriptAsRead: {
      auto* view = new ActionTargetChannelView(targetBinding<MarkTranscriptAsReadPayload>(), configuration_.get());
      refreshEditor_ = [this, view] { view->setConfiguration(configuration_.get()); };
      editor_ = view;
      break;
    }
    case AutomationActionType::midi: {
      // Send actions pick among the destinations this application sends to.
      auto* view = new MIDICommandView(payloadBinding<MIDICommand>(), true, environment_.midiEndpoints);
      refreshEditor_ = [view] { view->refresh(); };
      editor_ = view;
      break;
    }
    case AutomationActionType::osc: {
      auto* view = new OSCSendView(payloadBinding<OSCSend>(), environment_);
      refreshEditor_ = [view] { view->refresh(); };
      editor_ = view;
      break;
    }
    case AutomationActionType::sendTextToChannel: {
      auto* view = new SendTextToChannelActionView(payloadBinding<SendTextToChannelPayload>(), configuration_.get(),
                                                   environment_.triggerKind);
      refreshEditor_ = [this, view] { view->setConfiguration(configuration_.get()); };
      editor_ = view;
      break;
    }
    case AutomationActionType::httpRequest: {
      auto* view = new HTTPRequestActionView(payloadBinding<HTTPRequestPayload>());
      refreshEditor_ = [view] { view->refresh(); };
      editor_ = view;
      break;
    }
    default:
      break;  // nothing to set for the kinds without settings
  }
  // Still null for a kind without settings, which leaves the slot empty.
  if (editor_) {
    editorSlot_->addWidget(editor_);
    editor_->show();  // at once, not on the layout's next turn
  }
}

}  // namespace quorvel

#include "moc_AutomationActionView.cpp"
