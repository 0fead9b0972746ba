#pragma once

#include <QObject>

namespace quorvel {

// Scrolling with the mouse wheel never changes a value it passes over, in any window: combo
// boxes, spin boxes and sliders take the wheel only while they have keyboard focus (a click or
// Tab gives it; the wheel does not). An unfocused one hands the wheel to the scroll area around
// it, so the page scrolls on. One filter on the application serves every window.
class WheelFocusGuard : public QObject {
  Q_OBJECT

 public:
  // Installs the filter on the running application, once.
  static void install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WheelFocusGuard(QObject* parent);
};

}  // namespace quorvel
