#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace quorvel {

// Decodes image bytes in any format Qt's image plug-ins read; none when they do not decode.
std::optional<QImage> imageFromData(const QByteArray& data);

}  // namespace quorvel
