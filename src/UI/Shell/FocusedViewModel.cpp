#include "UI/Shell/FocusedViewModel.h"

#include "UI/Shell/MainWindowViewModel.h"

#include <QPointer>
#include <QVariant>

namespace quorvel {
namespace {

constexpr const char* kViewModelProperty = "quorvelFocusedViewModel";
constexpr const char* kKindProperty = "quorvelFocusedWindowKind";

}  // namespace

// A guarded pointer: a window's view model goes before its child widgets, and a child that
// loses focus while they are destroyed makes the application ask for the window's model.
void publishFocusedViewModel(QWidget* window, MainWindowViewModel* viewModel, FocusedWindow::Kind kind) {
  window->setProperty(kViewModelProperty, QVariant::fromValue(QPointer<QObject>(viewModel)));
  window->setProperty(kKindProperty, static_cast<int>(kind));
}

std::optional<FocusedWindow> focusedWindowOf(const QWidget* window) {
  if (!window) return std::nullopt;
  auto* model =
      qobject_cast<MainWindowViewModel*>(window->window()->property(kViewModelProperty).value<QPointer<QObject>>().data());
  if (!model) return std::nullopt;
  const auto kind = static_cast<FocusedWindow::Kind>(window->window()->property(kKindProperty).toInt());
  return FocusedWindow{model, kind};
}

}  // namespace quorvel
