/*
 * A plain value that reports a locale's state at the time it was gathered.
 */
#pragma once

#include "Platform/Speech/SpeechAssetInventory.h"

#include <QString>

#include <optional>

namespace quorvel {

// One locale's reservation and asset state.
struct LocaleAssetStatus {
  enum class AssetStatus { unsupported, supported, downloading, installed, unknown };

  QString locale;
  bool isReserved = false;
  // Comes from the reservation manager's own count, while isReserved is the system's view, so a
  // locale can be reserved with a count of 0.
  int reservationCount = 0;
  bool isInstalling = false;
  // Stays unknown when no status was obtained, as for a locale that is not reserved.
  AssetStatus assetStatus = AssetStatus::unknown;

  static LocaleAssetStatus make(QString locale, bool isReserved, int reservationCount, bool isInstalling,
                                std::optional<SpeechAssetStatus> status);

  bool operator==(const LocaleAssetStatus&) const = default;
};

}  // namespace quorvel
