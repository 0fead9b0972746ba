#pragma once

#include <QColor>
#include <QIcon>

namespace quorvel {

// Small line symbols drawn in code, so they look the same with or without an icon theme.
enum class Symbol { eye, eyeSlash };

QIcon symbolIcon(Symbol symbol, const QColor& color, int size = 16);

}  // namespace quorvel
