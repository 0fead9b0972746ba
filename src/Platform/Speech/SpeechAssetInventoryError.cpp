/*
 * Turns a speech asset failure into one English sentence built around its detail text; a kind
 * outside the three handled cases yields the bare detail.
 */
#include "Platform/Speech/SpeechAssetInventory.h"

namespace quorvel {

QString SpeechAssetInventoryError::description() const {
  switch (kind) {
    case Kind::notInstalled:
      return QStringLiteral("No speech model is installed for %1, and none can be downloaded").arg(detail);
    case Kind::reservationLimit:
      return QStringLiteral("Too many speech locales are reserved: %1").arg(detail);
    case Kind::installationFailed:
      return QStringLiteral("Installing speech assets failed: %1").arg(detail);
  }
  return detail;
}

}  // namespace quorvel
