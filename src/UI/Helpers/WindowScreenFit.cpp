/*
 * Listens to the whole application for windows being shown and fits each into its screen once.
 * `eventFilter` picks the windows and marks them, `fit` measures frame and content, and `fitted`
 * does the arithmetic on plain rectangles.
 */
#include "UI/Helpers/WindowScreenFit.h"

#include "UI/Helpers/ApplicationEventFilter.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quorvel {
namespace {

constexpr auto kFittedProperty = "quorvelScreenFitted";

}  // namespace

WindowScreenFit::WindowScreenFit(QObject* parent) : QObject(parent) {}

void WindowScreenFit::install() {
  installApplicationEventFilter<WindowScreenFit>([](QObject* application) { return new WindowScreenFit(application); });
}

QRect WindowScreenFit::fitted(const QRect& window, const QRect& available, bool placed) {
  if (!available.isValid()) return window;
  QRect result(window.topLeft(), window.size().boundedTo(available.size()));
  if (placed) {
    // The size was bounded first, so the upper limit cannot fall below the lower one, as
    // `std::clamp` requires. QRect's `right()` is inclusive, hence the + 1: with 0 to 1919
    // available, a window 800 wide at 1500 moves to 1120.
    result.moveLeft(std::clamp(result.left(), available.left(), available.right() - result.width() + 1));
    result.moveTop(std::clamp(result.top(), available.top(), available.bottom() - result.height() + 1));
  }
  return result;
}

void WindowScreenFit::fit(QWidget* window) {
  QScreen* screen = window->screen();
  if (!screen) return;
  // The frame (title bar, borders) counts: known once the window system has shown the window.
  const QRect frame = window->frameGeometry();
  const QRect inner = window->geometry();
  const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
  const QRect target = fitted(frame, screen->availableGeometry(), window->testAttribute(Qt::WA_Moved));
  // `resize` takes the size without the frame, whereas `move` takes the frame's corner, so only
  // the size has the margins removed.
  const QSize size = target.size().shrunkBy(margins);
  if (size != window->size()) window->resize(size);
  if (window->testAttribute(Qt::WA_Moved) && target.topLeft() != frame.topLeft()) window->move(target.topLeft());
}

bool WindowScreenFit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !widget->isWindow() || widget->property(kFittedProperty).toBool()) return false;
  const Qt::WindowType type = widget->windowType();
  // Menus, tooltips and other popups place themselves.
  if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) return false;
  // The mark stays on the widget, so hiding and showing it again does not refit it.
  widget->setProperty(kFittedProperty, true);
  fit(widget);
  // Returning false lets the show event reach the window as usual.
  return false;
}

}  // namespace quorvel

#include "moc_WindowScreenFit.cpp"
