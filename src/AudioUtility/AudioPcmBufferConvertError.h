#pragma once

#include <QString>

namespace quorvel {

enum class AudioPcmBufferConvertError {
  conversionFailed,         // the converter reported an error
  noConverter,              // no converter between the two formats (or a bad channel map)
  failedCreatingNewBuffer,  // the output buffer could not be had (or would be too large)
  failedConvert,            // the converter could not run on this buffer
  noDataToConvert,          // the source buffer has no frames
};

QString description(AudioPcmBufferConvertError error);

}  // namespace quorvel
