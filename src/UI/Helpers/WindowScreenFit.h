#pragma once

#include <QObject>
#include <QRect>

class QWidget;

namespace quorvel {

// Every window opens inside the usable part of its screen (without panels and docks): one too
// large for it is made smaller, one placed partly off it is moved back. Only when a window is
// first shown; where a person moves or sizes it afterwards is theirs. One filter on the
// application serves every window.
class WindowScreenFit : public QObject {
  Q_OBJECT

 public:
  // Installs the filter on the running application, once.
  static void install();
  // Where a window framed by `window` goes inside `available`: no larger, and moved in when it was
  // placed (`placed`); an unplaced one is left for the window manager to place.
  static QRect fitted(const QRect& window, const QRect& available, bool placed);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WindowScreenFit(QObject* parent);
  static void fit(QWidget* window);
};

}  // namespace quorvel
