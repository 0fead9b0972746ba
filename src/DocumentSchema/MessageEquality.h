#pragma once

#include <google/protobuf/message.h>

#include <concepts>
#include <cstddef>

namespace quorvel {

// Equality of document messages: every field takes part; message fields and oneof members
// by presence, then value; floats by IEEE comparison (NaN unequal to itself, -0.0 == +0.0);
// enums by number; lists in order; the map regardless of order; unknown fields byte for byte.
bool messagesEqual(const google::protobuf::Message& a, const google::protobuf::Message& b);

// A hash that agrees with messagesEqual (equal messages hash alike, -0.0 and +0.0 included).
// Never stored: only for hashed containers within one process.
std::size_t messageHash(const google::protobuf::Message& message);

struct MessageHash {
  std::size_t operator()(const google::protobuf::Message& message) const { return messageHash(message); }
};

}  // namespace quorvel

namespace quorvel::document {

// Lets the generated messages be compared with == (found by argument-dependent lookup).
template <class M>
  requires std::derived_from<M, google::protobuf::Message>
bool operator==(const M& a, const M& b) {
  return ::quorvel::messagesEqual(a, b);
}

}  // namespace quorvel::document
