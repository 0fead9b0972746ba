#pragma once

#include <QIcon>
#include <QPalette>

namespace quorvel {

// Small line symbols drawn in code, so they look the same with or without an icon theme.
enum class Symbol { eye, eyeSlash };

// Drawn when shown, in the application palette's `role` of the moment: the symbol follows a
// change of appearance.
QIcon symbolIcon(Symbol symbol, QPalette::ColorRole role, int size = 16);

}  // namespace quorvel
