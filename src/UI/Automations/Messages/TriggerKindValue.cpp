/*
 * Stores the new kind before signalling, so a listener that reads value() already sees it.
 */
#include "UI/Automations/Messages/TriggerKindValue.h"

namespace quorvel {

void TriggerKindValue::setValue(std::optional<TriggerKind> value) {
  if (value == value_) return;
  value_ = value;
  emit valueChanged();
}

}  // namespace quorvel

#include "moc_TriggerKindValue.cpp"
