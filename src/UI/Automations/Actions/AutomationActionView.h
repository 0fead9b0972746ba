#pragma once

#include "Automation/AutomationAction.h"
#include "Model/SessionConfiguration.h"
#include "UI/Automations/Actions/AutomationActionType.h"
#include "UI/Automations/Messages/AutomationEditorEnvironment.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace quorvel {

// The action of one step: an "Operation" picker of the seventeen kinds and, below it, the
// editor of the chosen kind (none for the kinds without settings). Choosing another kind
// replaces the action by that kind's default; choosing the current one keeps the action.
// Value passing: reads `action` on refresh() and writes it through the binding on every edit.
// Writes happen inside user input and show events; a container that rebuilds on a write
// must delete this view later (deleteLater), never from inside the write.
class AutomationActionView : public QWidget {
  Q_OBJECT

 public:
  // `configuration` is only read, for the channel and group lists; `environment` goes to the
  // MIDI editor (device lists), the OSC editor (destinations, address patterns) and the
  // template variable palettes (trigger kind).
  AutomationActionView(Binding<AutomationAction> action, Binding<SessionConfiguration> configuration,
                       AutomationEditorEnvironment environment, QWidget* parent = nullptr);

  // Re-reads the action and the configuration: a new editor when the kind changed, else the
  // editor updated in place (no writes, no cursor moves).
  void refresh();

  // What the picker does when the user chooses a kind.
  void chooseKind(AutomationActionType type);

  QComboBox* kindPicker() const { return picker_; }
  // The editor of the current kind (FlashWindowActionView, ChannelSelectionActionView,
  // ActionTargetChannelView, MIDICommandView, OSCSendView, SendTextToChannelActionView or
  // HTTPRequestActionView); null for the kinds without settings.
  QWidget* kindEditor() const { return editor_; }

 private:
  void rebuildEditor(const AutomationAction& action);
  template <class Payload>
  Binding<Payload> payloadBinding();
  template <class Payload>
  Binding<AutomationTarget> targetBinding();

  Binding<AutomationAction> action_;
  Binding<SessionConfiguration> configuration_;
  AutomationEditorEnvironment environment_;
  QComboBox* picker_;
  QVBoxLayout* editorSlot_;
  QWidget* editor_ = nullptr;
  std::function<void()> refreshEditor_;
  int editorIndex_ = -1;
};

}  // namespace quorvel
