#pragma once

#include "UI/Shell/WindowFlasher.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorvel {

// How the application drives one of its windows: floating above others, translucent,
// deleted when closed, shown, hidden and flashed. A light handle: copies drive the same window,
// and a window that has gone is left alone. Main thread only.
class ReaderWindow {
 public:
  static constexpr double kTranslucentOpacity = 0.8;

  // `flasher` is the application's one window flash; without it a flash shows nothing.
  explicit ReaderWindow(QWidget* window, WindowFlasher* flasher = nullptr);

  QWidget* widget() const { return window_; }

  // Kept above normal windows.
  bool isFloating() const;
  void setFloating(bool floating);
  // Below full opacity; setting it gives 0.8, clearing it 1.0.
  bool isTranslucent() const;
  void setTranslucent(bool translucent);
  bool isReleasedWhenClosed() const;
  void setReleasedWhenClosed(bool released);

  // Brings the window to the front as the active window.
  void show();
  // Takes the window off the screen; it stays open with all its state.
  void hide();
  // Shows the title the content names for itself (the selected item's name), kept current;
  // content that names none leaves the window's own title.
  void followTitleOf(QWidget* content);

  // See WindowFlasher::flash.
  void flash(const WindowFlash& flash, std::function<void()> completion = {});

 private:
  QPointer<QWidget> window_;
  QPointer<WindowFlasher> flasher_;
};

}  // namespace quorvel
