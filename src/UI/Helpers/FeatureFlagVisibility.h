#pragma once

#include "Diagnostics/Features.h"

#include <QWidget>

namespace quorvel {

// Shows `widget` only when the remote flag is on at this moment; the flag is read once and
// not followed (call again when the enclosing view is rebuilt). Returns the flag's value.
bool featureFlag(QWidget* widget, Features::Flag flag);

}  // namespace quorvel
