/*
 * Edits an OSC trigger's address pattern by layering a string binding over the trigger binding and
 * handing it to the autocomplete field.
 */
#include "UI/Automations/OSCTriggerView.h"

#include "UI/Automations/Messages/OSCAddressAutocompleteField.h"

#include <QVBoxLayout>

namespace quorvel {

OSCTriggerView::OSCTriggerView(Binding<OSCTrigger> trigger, AutomationEditorEnvironment environment, QWidget* parent)
    : QWidget(parent), trigger_(std::move(trigger)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Both closures reach trigger_ through this, so the binding must not be used after the view is
  // gone.
  Binding<QString> address([this] { return trigger_.get().addressPattern; },
                           [this](const QString& pattern) {
                             // Starts from the current trigger so that an edit replaces only the
                             // pattern.
                             OSCTrigger value = trigger_.get();
                             value.addressPattern = pattern;
                             trigger_.set(value);
                           });
  address_ = new OSCAddressAutocompleteField(address, std::nullopt, std::move(environment));
  layout->addWidget(address_);
}

void OSCTriggerView::refresh() { address_->refresh(); }

}  // namespace quorvel

#include "moc_OSCTriggerView.cpp"
