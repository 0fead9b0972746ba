#pragma once

#include <QList>
#include <QWidget>

namespace quorvel::WindowManager {

// The application's top-level windows whose identifier (object name) starts with "main" or
// with "transcript-view", in the application's window order.
QList<QWidget*> mainAndTranscriptWindows();

// Closes every main and secondary transcript window; settings, About, activity log, routing
// matrix and unnamed windows stay. Collects first and closes afterwards.
void closeAllWindows();

// Whether a main window is on screen.
bool hasVisibleMainWindow();

}  // namespace quorvel::WindowManager
