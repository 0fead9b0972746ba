#pragma once

#include "DocumentSchema/RgbaColor.h"

#include <QString>
#include <QUuid>

#include <algorithm>

namespace quorvel {

// A request to flash the main windows: colour, label and timing of the overlay.
struct FlashWindowAction {
  enum class Mode { timed, untilAcknowledged };

  QUuid id = QUuid::createUuid();
  RgbaColor color{1, 1, 1, 1};
  int repeats = 1;
  QString text;
  double fontSize = 34;
  double duration = 0.5;
  double cooldownPeriod = 0;
  Mode mode = Mode::timed;

  static int clampedRepeats(int repeats) { return std::clamp(repeats, 1, 10); }

  friend bool operator==(const FlashWindowAction&, const FlashWindowAction&) = default;
};

}  // namespace quorvel
