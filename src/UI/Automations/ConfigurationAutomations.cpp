/*
 * Finds, replaces and removes automations in a configuration by their id. Lookups go through
 * indexOf(), and the conversion to and from the stored message happens here. Changes are made to a
 * copy of the list, which is then set on the configuration object passed in; saving that object is
 * left to the caller.
 */
#include "UI/Automations/ConfigurationAutomations.h"

#include "Automation/AutomationConversion.h"
#include "DocumentSchema/PlatformConversions.h"

namespace quorvel {

std::optional<QUuid> ConfigurationAutomations::id(const QVAutomation& automation) {
  if (!automation.has_identifier()) return std::nullopt;
  return foundationUUID(automation.identifier());
}

qsizetype ConfigurationAutomations::indexOf(const SessionConfiguration& configuration, const QUuid& id) {
  const auto& automations = configuration.automations();
  for (qsizetype i = 0; i < automations.size(); ++i) {
    // An automation without an identifier gives an empty optional, which equals no id, so it is
    // passed over.
    if (ConfigurationAutomations::id(automations[i]) == id) return i;
  }
  return -1;
}

std::optional<Automation> ConfigurationAutomations::find(const SessionConfiguration& configuration, const QUuid& id) {
  const qsizetype index = indexOf(configuration, id);
  if (index < 0) return std::nullopt;
  return automationFromMessage(configuration.automations()[index]);
}

bool ConfigurationAutomations::replace(SessionConfiguration& configuration, const Automation& automation) {
  const qsizetype index = indexOf(configuration, automation.id);
  if (index < 0) return false;
  auto automations = configuration.automations();
  // The whole message is rebuilt from the value and put at the same index, so the order of the
  // automations stays.
  automations[index] = makeAutomationMessage(automation);
  configuration.setAutomations(automations);
  return true;
}

void ConfigurationAutomations::removeAll(SessionConfiguration& configuration, const QUuid& id) {
  auto automations = configuration.automations();
  // Entries without an identifier stay, because an empty optional does not equal the id.
  automations.removeIf([&id](const QVAutomation& automation) { return ConfigurationAutomations::id(automation) == id; });
  configuration.setAutomations(automations);
}

}  // namespace quorvel
