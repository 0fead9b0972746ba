#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace quorvel {

// Secondary text (help, captions, status lines, empty-list notes): the palette's text colour
// softened toward the background, but never below the contrast that keeps it legible
// (4.5:1, WCAG AA). The palette's placeholder and disabled colours are only for what is
// disabled or a placeholder. Main thread only.
class SecondaryText {
 public:
  static constexpr double kMinimumContrast = 4.5;

  // For text on the palette's `background` role.
  static QColor color(const QPalette& palette, QPalette::ColorRole background = QPalette::Window);
  // The WCAG contrast ratio of two opaque colours (1 to 21).
  static double contrast(const QColor& a, const QColor& b);
  // One step of `color` toward white (`lighter`) or black that always moves it, black
  // included (QColor::lighter leaves black black).
  static QColor stepped(const QColor& color, bool lighter);
  // Draws the widget's text in the secondary colour, again after each change of appearance;
  // disabled text keeps the palette's disabled colour.
  static void apply(QWidget* widget);
};

}  // namespace quorvel
