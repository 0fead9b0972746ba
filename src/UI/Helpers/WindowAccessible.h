#pragma once

#include <QAccessibleWidget>

namespace quorvel {

// How a window made of a plain QWidget reads to a screen reader. Qt gives such a widget the
// role of a window's content ("filler" over AT-SPI) even when it is the window itself; a
// window says it is one (a "frame"), or a dialog when flagged as one.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* widget);

  QAccessible::Role role() const override;

  // Makes every plain-QWidget window read as one; once is enough, again changes nothing.
  static void install();
};

}  // namespace quorvel
