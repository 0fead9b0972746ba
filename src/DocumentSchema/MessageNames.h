#pragma once

#include <google/protobuf/message.h>

#include <string>

namespace quorvel {

// The message's name as the schema writes it, nested names joined by a point
// ("AutomationTrigger.MessageRecived"), without the C++ package.
std::string schemaName(const google::protobuf::Descriptor& descriptor);
std::string schemaName(const google::protobuf::Message& message);

// What log lines show for a message: only its type ("Persistance.QVCommunicationItem"),
// never its content, which may hold passwords or transcript text.
std::string debugText(const google::protobuf::Message& message);

}  // namespace quorvel
