#pragma once

namespace quorvel {

// Periodic clearing of transcripts.
struct AutoClearOptions {
  bool enabled = false;
  static constexpr double kDefaultDuration = 30.0;

  double duration = kDefaultDuration;  // seconds between clearings
  bool onlyIfRead = true;

  // IEEE comparison: a NaN duration equals nothing, 0.0 equals -0.0.
  // A stored duration that is not a positive number reads as the default.
  static double readDuration(double stored) { return stored > 0 ? stored : kDefaultDuration; }

  friend bool operator==(const AutoClearOptions&, const AutoClearOptions&) = default;
};

}  // namespace quorvel
