#pragma once

namespace quorvel {

// Periodic clearing of transcripts.
struct AutoClearOptions {
  bool enabled = false;
  double duration = 30.0;  // seconds between clearings
  bool onlyIfRead = true;

  // IEEE comparison: a NaN duration equals nothing, 0.0 equals -0.0.
  friend bool operator==(const AutoClearOptions&, const AutoClearOptions&) = default;
};

}  // namespace quorvel
