#pragma once

#include "DocumentSchema/DocumentTypes.h"
#include "Model/CommunicationItem.h"

#include <string>

namespace quorvel {

// The whole message on one line for the log, with every non-empty password (machine,
// channel, group — any field named "..._password", at any depth) shown as "<private>" and
// unknown fields left out, since they may hold such fields of a newer version.
std::string redactedText(const google::protobuf::Message& message);

// A model item for the log: kind, ID, name, source and member count; passwords only as
// "<private>" when set.
std::string loggableDescription(const CommunicationItem& item);

}  // namespace quorvel
