#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

namespace quorvel {

class MainWindowViewModel;

// What the menus act on: the view model of the key window and which kind of window holds it.
struct FocusedWindow {
  enum class Kind { main, transcript };

  QPointer<MainWindowViewModel> viewModel;
  Kind kind = Kind::main;
};

// Every main and secondary transcript window publishes its view model on itself.
void publishFocusedViewModel(QWidget* window, MainWindowViewModel* viewModel, FocusedWindow::Kind kind);
// The model a window published; none for other windows (settings, About, matrix) or no window.
std::optional<FocusedWindow> focusedWindowOf(const QWidget* window);

}  // namespace quorvel
