/*
 * Picks windows out of Qt's top-level widgets by the prefix of their object name, so a window is
 * found here only while it carries a matching name.
 */
#include "UI/Shell/WindowManager.h"

#include "UI/Shell/SceneIdentifiers.h"

#include <QApplication>
#include <QPointer>

namespace quorvel::WindowManager {

QList<QWidget*> mainAndTranscriptWindows() {
  QList<QWidget*> selected;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    const QString identifier = window->objectName();
    if (identifier.isEmpty()) continue;
    if (Scenes::identifierHasPrefix(identifier, Scenes::kMain) ||
        Scenes::identifierHasPrefix(identifier, Scenes::kTranscriptView)) {
      selected.append(window);
    }
  }
  return selected;
}

void closeAllWindows() {
  QList<QPointer<QWidget>> selected;
  // Held as QPointer because closing one window may delete others in the list; a deleted one reads
  // as null and is skipped.
  for (QWidget* window : mainAndTranscriptWindows()) selected.append(window);
  for (const auto& window : selected) {
    if (window) window->close();
  }
}

bool hasVisibleMainWindow() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && Scenes::identifierHasPrefix(window->objectName(), Scenes::kMain)) return true;
  }
  return false;
}

}  // namespace quorvel::WindowManager
