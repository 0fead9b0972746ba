#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace quorvel::test {

// A desktop of its own for one test: an X server (Xvfb) on a free display, a session bus
// and the accessibility bus on it, as a screen reader finds them. Ended when destroyed:
// the session bus first, so the accessibility bus launcher ends its own bus with it.
class AccessibleDesktop {
 public:
  AccessibleDesktop();
  ~AccessibleDesktop();
  AccessibleDesktop(const AccessibleDesktop&) = delete;
  AccessibleDesktop& operator=(const AccessibleDesktop&) = delete;

  // Empty while everything is up; otherwise what did not start.
  const QString& problem() const { return problem_; }
  // `environment` with this desktop's display and session bus, and accessibility on for Qt.
  QProcessEnvironment joined(QProcessEnvironment environment) const;

 private:
  QProcess xserver_;
  QProcess sessionBus_;
  QProcess accessibilityBus_;
  QString display_;
  QString busAddress_;
  QString problem_;
};

}  // namespace quorvel::test
