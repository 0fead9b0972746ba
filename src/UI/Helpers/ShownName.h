#pragma once

#include <QString>

class QFontMetrics;
class QWidget;

namespace quorvel {

class ElidedLabel;

// How a name someone gave (a channel's, a group's, a destination's) is shown: whole where it
// fits, otherwise cut at its end with "…" and said whole in a tooltip; an empty name reads
// "Untitled", drawn as a placeholder rather than as a name. Main thread only.
class ShownName {
 public:
  // The name as it fits in `width` pixels of `metrics`.
  static QString elided(const QString& name, const QFontMetrics& metrics, int width);
  // Whether `name` is shown as "Untitled".
  static bool isUntitled(const QString& name) { return name.trimmed().isEmpty(); }
  // The name, or "Untitled" for an empty one.
  static QString orUntitled(const QString& name);
  // The tooltip that goes with a name shown in `width` pixels: the whole name once it is cut.
  static QString toolTip(const QString& name, const QFontMetrics& metrics, int width);
  // Draws the widget's text as an empty name's placeholder is drawn: in italics and the
  // secondary colour, after each change of appearance too.
  static void showAsUntitled(QWidget* widget);
  // Shows `name` in `label` as a name, or `untitled` drawn as the placeholder when it is empty;
  // for a label that follows a name as it is edited.
  static void showIn(ElidedLabel* label, const QString& name, const QString& untitled);
};

}  // namespace quorvel
