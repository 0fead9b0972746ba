/*
 * Derives a message's schema name from its descriptor, for display and for log text.
 */
#include "DocumentSchema/MessageNames.h"

#include <google/protobuf/descriptor.h>

namespace quorvel {

std::string schemaName(const google::protobuf::Descriptor& descriptor) {
  const std::string& full = descriptor.full_name();
  const std::string& package = descriptor.file()->package();
  if (package.empty()) return full;
  // The extra 1 skips the point: package "a.b" turns "a.b.Outer.Inner" into "Outer.Inner".
  return full.substr(package.size() + 1);
}

std::string schemaName(const google::protobuf::Message& message) {
  return schemaName(*message.GetDescriptor());
}

std::string debugText(const google::protobuf::Message& message) {
  return "Persistance.QV" + schemaName(message);
}

}  // namespace quorvel
