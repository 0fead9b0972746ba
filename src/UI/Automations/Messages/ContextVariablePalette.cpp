#include "UI/Automations/Messages/ContextVariablePalette.h"

namespace quorvel {
ContextVariablePalette::ContextVariablePalette(TriggerKindValue* triggerKind, std::function<void(const QString&)> onInsert,
                                               QWidget* parent)
    : QWidget(parent), triggerKind_(triggerKind), onInsert_(std::move(onInsert)), disclosure_(new QToolButton(this)),
      content_(new QWidget(this)) {}
std::vector<ContextVariablePalette::Section> ContextVariablePalette::sections(std::optional<TriggerKind>) { return {}; }
bool ContextVariablePalette::isExpanded() const { return false; }
void ContextVariablePalette::setExpanded(bool) {}
void ContextVariablePalette::rebuild() {}
}  // namespace quorvel
