#pragma once

#include "DocumentSchema/DocumentTypes.h"

namespace quorvel {

// Puts a stored automation in the one form the application keeps, once, where automations
// enter a configuration (loading the document, importing a configuration):
// - a missing or invalid identifier becomes a fresh UUID, so the automation keeps one identity
//   for every reader until it is saved with it; every UUID that parses is written upper case;
// - the legacy single action becomes the only step when there are none, and is then dropped;
//   fields this version does not know are dropped;
// - webhook paths take their normalised form;
// - delays, flash durations, cooldowns, font sizes, HTTP timeouts and ramp durations that are
//   NaN or infinite take the values runs use (AutomationLimits), as do delays of zero or less;
//   every other number stays as stored, the executor applying the limits when it runs.
QVAutomation normalizedAutomation(QVAutomation automation);

}  // namespace quorvel
