#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace quorvel {

// What a coloured text says about its state.
enum class Tone { secondary, success, warning, error, link };

// The colours of secondary, success, warning, error and link text, for light and dark
// backgrounds alike: each is legible (4.5:1 at least) on the palette's window, field and button
// colours. Every view that colours a text by its meaning takes the colour from here. Main thread only.
class StatusColors {
 public:
  // For text on the palette's `background` role.
  static QColor color(Tone tone, const QPalette& palette, QPalette::ColorRole background = QPalette::Window);
  // Draws the widget's text in `tone`, again after each change of appearance; disabled text
  // keeps the palette's disabled colour.
  static void apply(QWidget* widget, Tone tone);
  // Undoes `apply`: the widget's text takes its parent's colours again.
  static void clear(QWidget* widget);
  // `color`, darkened or lightened as little as needed to be legible on the palette's `background`.
  static QColor legible(QColor color, const QPalette& palette, QPalette::ColorRole background = QPalette::Window);
  // The edge of a control drawn as a graphic (a check box's square, a radio button's circle):
  // 3:1 at least against the palette's window and field colours.
  static QColor controlEdge(const QPalette& palette);
  // The keyboard focus mark on `background`: 3:1 at least against it and, unless it is the
  // selection, against the palette's window and field colours (rows lie on either).
  static QColor focusMark(const QPalette& palette, const QColor& background);
  // Whether the palette is a dark one (light text on a dark window).
  static bool isDark(const QPalette& palette);
};

}  // namespace quorvel
