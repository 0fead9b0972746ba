#pragma once

#include <QString>

namespace quorvel {

// Why a speech model cannot be used now, in words for the user.
struct SpeechModelProblem {
  QString description;
  // The system ended the check for lack of memory: the model may well be sound, and is
  // checked again once there is room.
  bool lackOfMemory = false;

  bool operator==(const SpeechModelProblem&) const = default;
};

}  // namespace quorvel
