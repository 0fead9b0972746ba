#pragma once

#include "Automation/Automation.h"
#include "Model/SessionConfiguration.h"
#include "UI/Helpers/Binding.h"

#include <QUuid>

namespace quorvel {

// The binding an automation editor page edits through: reading gives the first automation
// with the id in the configuration (a new default automation with that id when there is
// none), writing replaces that automation and writes the configuration (nothing when none
// has the id).
//
// The stored form keeps no identity for steps, so every read of it makes new step ids. The
// binding keeps the ids it handed out while the stored automation is the one last written or
// read; when it changed elsewhere, steps keep the ids of the steps at the same positions.
struct EditedAutomation {
  static Binding<Automation> binding(Binding<SessionConfiguration> configuration, const QUuid& id);
  // Takes the identities of `previous` into `fresh`: step ids by position, and the flash id
  // where both steps at a position flash.
  static Automation keepIdentities(Automation fresh, const Automation& previous);
};

}  // namespace quorvel
