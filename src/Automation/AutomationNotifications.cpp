/*
 * Converts an automation's target to a channel target by variant index, so the case numbers must
 * follow the order of the variant's alternatives.
 */
#include "Automation/AutomationNotifications.h"

namespace quorvel {

ChannelTarget channelTarget(const AutomationTarget& target) {
  switch (target.value.index()) {
    case 0: return ChannelTarget::all();
    case 1: return ChannelTarget::selected();
    case 2: return ChannelTarget::item(std::get<AutomationTarget::Channel>(target.value).id);
    default: return ChannelTarget::dynamic(std::get<AutomationTarget::Dynamic>(target.value).name);
  }
}

}  // namespace quorvel

#include "moc_AutomationNotifications.cpp"
