#include "UI/Automations/Messages/OSCAddressAutocompleteField.h"
#include "UI/Automations/Messages/OSCAddressPatternHelp.h"

namespace quorvel {
OSCAddressAutocompleteField::OSCAddressAutocompleteField(Binding<QString> address, std::optional<QUuid> destinationID,
                                                         AutomationEditorEnvironment environment, QWidget* parent)
    : QWidget(parent), address_(std::move(address)), destinationID_(destinationID), environment_(std::move(environment)),
      field_(new QLineEdit(this)), help_(new OSCAddressPatternHelp({}, this)), list_(new QFrame(this)) {}
void OSCAddressAutocompleteField::refresh() {}
void OSCAddressAutocompleteField::setDestinationID(std::optional<QUuid> destinationID) { destinationID_ = destinationID; }
std::optional<QString> OSCAddressAutocompleteField::destinationDeviceProfile() const { return std::nullopt; }
void OSCAddressAutocompleteField::chooseSuggestion(const PatternLibrary::Suggestion&) {}
QList<QAbstractButton*> OSCAddressAutocompleteField::suggestionRows() const { return {}; }
bool OSCAddressAutocompleteField::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }
void OSCAddressAutocompleteField::updateSuggestionVisibility() {}
void OSCAddressAutocompleteField::renderSuggestions() {}
}  // namespace quorvel
