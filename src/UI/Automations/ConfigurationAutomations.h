#pragma once

#include "Automation/Automation.h"
#include "Model/SessionConfiguration.h"

#include <QUuid>

#include <optional>

namespace quorvel {

// The automations of a configuration looked up and changed by their id. Lookups and edits
// take the first automation with the id; a removal takes every one with it.
struct ConfigurationAutomations {
  static std::optional<QUuid> id(const QVAutomation& automation);
  // -1 when none has the id.
  static qsizetype indexOf(const SessionConfiguration& configuration, const QUuid& id);
  static std::optional<Automation> find(const SessionConfiguration& configuration, const QUuid& id);
  // Replaces the first automation with the value's id; false (nothing changed) when none has it.
  static bool replace(SessionConfiguration& configuration, const Automation& automation);
  static void removeAll(SessionConfiguration& configuration, const QUuid& id);
};

}  // namespace quorvel
