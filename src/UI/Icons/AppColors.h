#pragma once

#include <QColor>

namespace quorvel {

// The application's named colours (the accent and the jump buttons' pair), one place for all views.
struct AppColors {
  static QColor accent();
  static QColor jumpScrollForeground();
  static QColor jumpScrollBackground();
};

}  // namespace quorvel
