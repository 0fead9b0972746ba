#include "UI/Automations/Messages/OSCSendView.h"
#include "UI/Automations/Messages/ContextVariablePalette.h"
#include "UI/Automations/Messages/OSCAddressAutocompleteField.h"

namespace quorvel {
OSCSendView::OSCSendView(Binding<OSCSend> send, AutomationEditorEnvironment environment, QWidget* parent)
    : QWidget(parent), send_(std::move(send)), environment_(std::move(environment)), destinationTitle_(new QLabel(this)),
      destination_(new QComboBox(this)),
      address_(new OSCAddressAutocompleteField(Binding<QString>::constant({}), std::nullopt, environment_, this)),
      parameters_(new QWidget(this)), parametersDisclosure_(new QToolButton(this)), parameterRows_(new QWidget(this)),
      argumentsLayout_(nullptr), add_(new QPushButton(this)), autoPopulate_(new QPushButton(this)),
      palette_(new ContextVariablePalette(environment_.triggerKind, {}, this)) {}
void OSCSendView::refresh() {}
QStringList OSCSendView::pathParameterNames(const QString&) { return {}; }
OSCArgument OSCSendView::defaultArgument(const PatternArgumentDefinition&) { return OSCArgument::impulse(); }
QString OSCSendView::hintText(const PatternArgumentDefinition&) { return {}; }
std::optional<PatternDefinition> OSCSendView::matchingPattern() const { return std::nullopt; }
std::optional<QString> OSCSendView::argumentHint(std::size_t) const { return std::nullopt; }
void OSCSendView::addArgument() {}
void OSCSendView::removeArgument(std::size_t) {}
void OSCSendView::autoPopulateArguments(const PatternDefinition&) {}
OSCArgumentEditor* OSCSendView::argumentEditor(int) const { return nullptr; }
QLabel* OSCSendView::argumentHintLabel(int) const { return nullptr; }
QToolButton* OSCSendView::removeArgumentButton(int) const { return nullptr; }
void OSCSendView::write(const std::function<void(OSCSend&)>&) {}
void OSCSendView::refreshDestinations() {}
void OSCSendView::refreshParameters() {}
void OSCSendView::refreshArguments() {}
Binding<OSCArgument> OSCSendView::argumentBinding(std::size_t) { return Binding<OSCArgument>::constant(OSCArgument::impulse()); }
}  // namespace quorvel
