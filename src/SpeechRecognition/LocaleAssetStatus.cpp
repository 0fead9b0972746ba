/*
 * Builds the state record of a locale from values its caller has gathered, turning the inventory's
 * optional status into the record's own enum.
 */
#include "SpeechRecognition/LocaleAssetStatus.h"

namespace quorvel {

LocaleAssetStatus LocaleAssetStatus::make(QString locale, bool isReserved, int reservationCount, bool isInstalling,
                                          std::optional<SpeechAssetStatus> status) {
  AssetStatus mapped = AssetStatus::unknown;
  if (status) {
    // Without a default case, compilers can warn about an unhandled enumerator; its value would
    // stay unknown.
    switch (*status) {
      case SpeechAssetStatus::unsupported: mapped = AssetStatus::unsupported; break;
      case SpeechAssetStatus::supported: mapped = AssetStatus::supported; break;
      case SpeechAssetStatus::downloading: mapped = AssetStatus::downloading; break;
      case SpeechAssetStatus::installed: mapped = AssetStatus::installed; break;
    }
  }
  return {std::move(locale), isReserved, reservationCount, isInstalling, mapped};
}

}  // namespace quorvel
