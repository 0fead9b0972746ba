/*
 * Decodes image bytes, treating empty input like a failed decode.
 */
#include "UI/Helpers/ImageData.h"

namespace quorvel {

std::optional<QImage> imageFromData(const QByteArray& data) {
  QImage image;
  if (data.isEmpty() || !image.loadFromData(data)) return std::nullopt;
  return image;
}

}  // namespace quorvel
