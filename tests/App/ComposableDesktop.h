#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

struct xcb_connection_t;

namespace quorvel::test {

// A desktop of its own for one test: an X server (Xvfb) on a free display with a window
// manager (openbox), and a compositing manager (xcompmgr) started and stopped on request,
// as on a desktop whose compositing is switched on and off. Ended when destroyed.
class ComposableDesktop {
 public:
  ComposableDesktop();
  ~ComposableDesktop();
  ComposableDesktop(const ComposableDesktop&) = delete;
  ComposableDesktop& operator=(const ComposableDesktop&) = delete;

  // Empty while everything is up; otherwise what did not start.
  const QString& problem() const { return problem_; }
  // `environment` with this desktop's display, for a program on the xcb platform.
  QProcessEnvironment joined(QProcessEnvironment environment) const;

  // Starts or ends the compositing manager; true once the screen's compositing selection has
  // (or no longer has) an owner.
  bool startCompositing();
  bool stopCompositing();
  bool composited() const;

  // What the screen shows now, as a person sees it.
  QImage screenshot() const;

 private:
  QProcess xserver_;
  QProcess windowManager_;
  QProcess compositor_;
  QString display_;
  QString problem_;
  xcb_connection_t* connection_ = nullptr;
};

}  // namespace quorvel::test
