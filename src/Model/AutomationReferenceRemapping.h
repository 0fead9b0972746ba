#pragma once

#include "DocumentSchema/DocumentTypes.h"
#include "Model/CommunicationItem.h"

#include <QList>

namespace quorvel {

// Points the channel references of automations at re-identified items: a message trigger's
// channel filter and the channel targets of select, clear, mark-as-read and send-text
// actions. A reference the map has no entry for stays as it is; everything else is kept.
QList<QVAutomation> remapChannelReferences(const QList<QVAutomation>& automations, const ItemIDMap& idMap);
void remapChannelReferences(QVAutomationAction& action, const ItemIDMap& idMap);

}  // namespace quorvel
