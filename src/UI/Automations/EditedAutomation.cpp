/*
 * Makes a binding that presents one stored automation as an editable value with steady step ids.
 * Reading converts the stored message and writing converts it back through
 * ConfigurationAutomations. A small cache, shared by the two lambdas, links the last value handed
 * out to the message it belongs to.
 */
#include "UI/Automations/EditedAutomation.h"

#include "Automation/AutomationConversion.h"
#include "UI/Automations/ConfigurationAutomations.h"

#include <memory>
#include <optional>

namespace quorvel {

namespace {

// The two members are set together: `value` carries the ids given out, and `stored` is the message
// they are valid for.
struct Cache {
  std::optional<Automation> value;
  QVAutomation stored;
};

}  // namespace

Automation EditedAutomation::keepIdentities(Automation fresh, const Automation& previous) {
  // Only positions present in both lists are matched. Going from three steps to four, the first
  // three take their old ids and the fourth keeps its new one.
  const std::size_t shared = std::min(fresh.actions.size(), previous.actions.size());
  for (std::size_t i = 0; i < shared; ++i) {
    auto& step = fresh.actions[i];
    const auto& old = previous.actions[i];
    step.id = old.id;
    auto* flash = std::get_if<FlashWindowPayload>(&step.action.value);
    const auto* oldFlash = std::get_if<FlashWindowPayload>(&old.action.value);
    if (flash && oldFlash) flash->id = oldFlash->id;
  }
  return fresh;
}

Binding<Automation> EditedAutomation::binding(Binding<SessionConfiguration> configuration, const QUuid& id) {
  auto cache = std::make_shared<Cache>();
  auto read = [configuration, id, cache]() -> Automation {
    const SessionConfiguration current = configuration.get();
    const qsizetype index = ConfigurationAutomations::indexOf(current, id);
    // The placeholder is not cached, so ids from an earlier read survive if the automation comes
    // back.
    if (index < 0) return Automation::makeNew(id);
    const QVAutomation& stored = current.automations()[index];
    if (cache->value && cache->stored == stored) return *cache->value;
    Automation fresh = automationFromMessage(stored);
    if (cache->value) fresh = keepIdentities(std::move(fresh), *cache->value);
    cache->value = fresh;
    cache->stored = stored;
    return fresh;
  };
  auto write = [configuration, id, cache](const Automation& automation) {
    SessionConfiguration current = configuration.get();
    Automation value = automation;
    // The bound id wins over the one in the value, so an edit cannot move to another automation.
    value.id = id;
    if (!ConfigurationAutomations::replace(current, value)) return;
    // The cache is filled before the configuration is set, so a read triggered by that change
    // already finds the matching message and returns the same step ids.
    cache->value = value;
    cache->stored = makeAutomationMessage(value);
    configuration.set(current);
  };
  return Binding<Automation>(read, write);
}

}  // namespace quorvel
