#pragma once

#include "Control/PatternLibrary.h"
#include "UI/Automations/Messages/AutomationEditorEnvironment.h"
#include "UI/Helpers/Binding.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLineEdit>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

namespace quorvel {

class OSCAddressPatternHelp;

// The text field of an OSC address pattern with the pattern help beside it. While the field
// has focus and holds text, up to ten completions from the pattern library's address history
// and device profiles (only the destination's profile when it has one) are listed under it;
// clicking one writes its address and records that use in the history. Every keystroke is
// written through the binding at once; call refresh() after the bound value changed elsewhere.
class OSCAddressAutocompleteField : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSuggestionLimit = 10;

  // `destinationID`: where the address is meant to go; none in a trigger.
  OSCAddressAutocompleteField(Binding<QString> address, std::optional<QUuid> destinationID,
                              AutomationEditorEnvironment environment, QWidget* parent = nullptr);

  void refresh();
  const std::optional<QUuid>& destinationID() const { return destinationID_; }
  void setDestinationID(std::optional<QUuid> destinationID);

  // The device profile of the destination, when it names one.
  std::optional<QString> destinationDeviceProfile() const;
  // What the list shows now (empty while hidden).
  const std::vector<PatternLibrary::Suggestion>& suggestions() const { return shown_; }
  bool isShowingSuggestions() const { return showSuggestions_; }
  // Writes the suggestion's address, hides the list and records the use.
  void chooseSuggestion(const PatternLibrary::Suggestion& suggestion);

  QLineEdit* textField() const { return field_; }
  OSCAddressPatternHelp* help() const { return help_; }
  // The list under the field; hidden when there is nothing to show.
  QFrame* suggestionList() const { return list_; }
  // One clickable row per shown suggestion, in order.
  QList<QAbstractButton*> suggestionRows() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateSuggestionVisibility();
  void renderSuggestions();

  Binding<QString> address_;
  std::optional<QUuid> destinationID_;
  AutomationEditorEnvironment environment_;
  bool showSuggestions_ = false;
  bool focused_ = false;
  std::vector<PatternLibrary::Suggestion> shown_;
  QLineEdit* field_;
  OSCAddressPatternHelp* help_;
  QFrame* list_;
};

}  // namespace quorvel
