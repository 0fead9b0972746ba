#pragma once

#include <QObject>

class QWidget;

namespace quorvel {

// Scrolling a page with the mouse wheel never changes a value on it: inside a guarded widget,
// combo boxes and spin boxes take the wheel only while they have keyboard focus (a click or Tab
// gives it; the wheel does not). An unfocused one hands the wheel to the scroll area around it,
// so the page scrolls on. One filter on the application serves every guarded widget.
class WheelFocusGuard : public QObject {
  Q_OBJECT

 public:
  // Guards `scope` and everything that is or later becomes inside it.
  static void guard(QWidget* scope);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WheelFocusGuard(QObject* parent);
};

}  // namespace quorvel
