/*
 * Gives each conversion error its enumerator's name as text.
 */
#include "AudioUtility/AudioPcmBufferConvertError.h"

namespace quorvel {

QString description(AudioPcmBufferConvertError error) {
  switch (error) {
    case AudioPcmBufferConvertError::conversionFailed: return QStringLiteral("conversionFailed");
    case AudioPcmBufferConvertError::noConverter: return QStringLiteral("noConverter");
    case AudioPcmBufferConvertError::failedCreatingNewBuffer: return QStringLiteral("failedCreatingNewBuffer");
    case AudioPcmBufferConvertError::failedConvert: return QStringLiteral("failedConvert");
    case AudioPcmBufferConvertError::noDataToConvert: return QStringLiteral("noDataToConvert");
  }
  // Reached only for a value outside the enumeration, and gives a null string. Leaving out a
  // default label lets the compiler warn about an enumerator without a case.
  return {};
}

}  // namespace quorvel
