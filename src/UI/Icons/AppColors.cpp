/*
 * Fixed colours; the jump background alone is translucent, at alpha 0xE0 (224 of 255).
 */
#include "UI/Icons/AppColors.h"

namespace quorvel {

QColor AppColors::accent() { return QColor(0x2F, 0x6F, 0xEB); }
QColor AppColors::jumpScrollForeground() { return QColor(0xFF, 0xFF, 0xFF); }
QColor AppColors::jumpScrollBackground() { return QColor(0x3A, 0x3A, 0x3C, 0xE0); }

}  // namespace quorvel
