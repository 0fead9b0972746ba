#pragma once

#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

namespace quorvel {

// The fields a message did not recognise when it was decoded, in arrival order.
inline const google::protobuf::UnknownFieldSet& unknownFields(const google::protobuf::Message& message) {
  return message.GetReflection()->GetUnknownFields(message);
}

inline google::protobuf::UnknownFieldSet& mutableUnknownFields(google::protobuf::Message& message) {
  return *message.GetReflection()->MutableUnknownFields(&message);
}

}  // namespace quorvel
