/*
 * Offers hashes of automation values both as qHash overloads, for Qt's containers, and as
 * std::hash specialisations, for the standard ones. The specialisations call qHash with its
 * default seed 0, so both ways start from the same value. A seed passed by a caller is the value
 * the fields are folded into.
 */
#pragma once

#include "Automation/Automation.h"

#include <cstddef>
#include <functional>

namespace quorvel {

// Hashes that agree with the values' equality (0 and -0 hash alike, headers in any order).
std::size_t qHash(const AutomationTarget& target, std::size_t seed = 0);
std::size_t qHash(const FlashWindowPayload& flash, std::size_t seed = 0);
std::size_t qHash(const HTTPRequestPayload& request, std::size_t seed = 0);
std::size_t qHash(const AutomationAction& action, std::size_t seed = 0);
std::size_t qHash(const SequencedAutomationAction& step, std::size_t seed = 0);
std::size_t qHash(const MessageFilter& filter, std::size_t seed = 0);
std::size_t qHash(const AutomationTrigger& trigger, std::size_t seed = 0);
std::size_t qHash(const Automation& automation, std::size_t seed = 0);

}  // namespace quorvel

// These operators are noexcept, so an exception thrown while hashing, for instance when memory
// runs out, ends the program.
template <>
struct std::hash<quorvel::AutomationAction> {
  std::size_t operator()(const quorvel::AutomationAction& v) const noexcept { return quorvel::qHash(v); }
};
template <>
struct std::hash<quorvel::SequencedAutomationAction> {
  std::size_t operator()(const quorvel::SequencedAutomationAction& v) const noexcept { return quorvel::qHash(v); }
};
template <>
struct std::hash<quorvel::AutomationTrigger> {
  std::size_t operator()(const quorvel::AutomationTrigger& v) const noexcept { return quorvel::qHash(v); }
};
template <>
struct std::hash<quorvel::Automation> {
  std::size_t operator()(const quorvel::Automation& v) const noexcept { return quorvel::qHash(v); }
};
