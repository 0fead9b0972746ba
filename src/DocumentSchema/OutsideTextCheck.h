#pragma once

#include <QString>

#include <google/protobuf/message.h>

#include <optional>

namespace quorvel {

// Whether a message that came from outside (an imported file) keeps its texts within the
// outside-text bounds: names ("name" and "…_name" fields) within OutsideText::kNameLimit,
// every other text within OutsideText::kTextLimit.
struct OutsideTextCheck {
  // The first text over its bound, in words ("channels.name holds 2048 bytes; at most 1024
  // are accepted"), or none.
  static std::optional<QString> overlong(const google::protobuf::Message& message);
};

}  // namespace quorvel
