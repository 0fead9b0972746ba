/*
 * Builds a private X desktop out of child processes and watches it over one xcb connection of its
 * own. The constructor brings things up in order: server, connection, window manager. It stops at
 * the first failure and leaves the reason in `problem_`. Readiness is judged by who owns a
 * selection on the server, not by a process merely running, and the compositor's start and stop
 * are confirmed the same way. Screenshots read the root window through that same connection.
 */
#include "ComposableDesktop.h"

#include "support/TestSupport.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quorvel::test {

using namespace std::chrono_literals;

namespace {

// The returned screen lives in the connection's own setup data: don't free it, and don't use it
// after disconnecting.
xcb_screen_t* firstScreen(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

// Whether some client owns the selection `name`.
bool selectionOwned(xcb_connection_t* connection, const char* name) {
  // The 0 (only_if_exists) has the server create the atom if nobody has used the name yet, so an
  // unknown name ends as "no owner" below. xcb replies are malloc'ed, hence std::free.
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
      &std::free);
  if (!atom) return false;
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &std::free);
  return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace

ComposableDesktop::ComposableDesktop() {
  display_ = startXvfb(xserver_, {QStringLiteral("+extension"), QStringLiteral("Composite")});
  if (display_.isEmpty()) {
    problem_ = QStringLiteral("Xvfb did not start");
    return;
  }
  // xcb_connect returns an object even when it fails, so the error check is needed, and the
  // destructor still has to disconnect it.
  connection_ = xcb_connect(display_.toLatin1().constData(), nullptr);
  if (xcb_connection_has_error(connection_)) {
    problem_ = QStringLiteral("no connection to Xvfb");
    return;
  }

  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display_);
  windowManager_.setProcessEnvironment(environment);
  windowManager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  windowManager_.setStandardOutputFile(QProcess::nullDevice());
  windowManager_.start(QStringLiteral("openbox"), {});
  if (!windowManager_.waitForStarted(10000)) {
    problem_ = QStringLiteral("openbox did not start");
    return;
  }
  // A window manager owns the screen's window manager selection once it manages the screen.
  const bool managing = waitUntil([&] { return selectionOwned(connection_, "WM_S0"); }, 30s);
  if (!managing) problem_ = QStringLiteral("openbox does not manage the screen");
}

// Clients end before the server they are connected to, so none of them loses its display while
// running.
ComposableDesktop::~ComposableDesktop() {
  endChildProcess(compositor_);
  endChildProcess(windowManager_);
  if (connection_) xcb_disconnect(connection_);
  endChildProcess(xserver_);
}

QProcessEnvironment ComposableDesktop::joined(QProcessEnvironment environment) const {
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DISPLAY"), display_);
  return environment;
}

bool ComposableDesktop::composited() const { return selectionOwned(connection_, "_NET_WM_CM_S0"); }

bool ComposableDesktop::startCompositing() {
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display_);
  compositor_.setProcessEnvironment(environment);
  compositor_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  compositor_.setStandardOutputFile(QProcess::nullDevice());
  compositor_.start(QStringLiteral("xcompmgr"), {});
  // A started process has not necessarily claimed the selection yet, hence the second wait.
  return compositor_.waitForStarted(10000) && waitUntil([&] { return composited(); }, 30s);
}

bool ComposableDesktop::stopCompositing() {
  endChildProcess(compositor_);
  // The server drops a selection when its owner's connection closes, which may show slightly after
  // the process has ended, so this polls.
  return waitUntil([&] { return !composited(); }, 30s);
}

QImage ComposableDesktop::screenshot() const {
  xcb_screen_t* screen = firstScreen(connection_);
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
      xcb_get_image_reply(connection_,
                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                        screen->width_in_pixels, screen->height_in_pixels, ~0u),
                          nullptr),
      &std::free);
  if (!reply) return {};
  // 24-bit depth in 32-bit pixels, blue first: the layout of QImage::Format_RGB32 here.
  QImage image(screen->width_in_pixels, screen->height_in_pixels, QImage::Format_RGB32);
  const int bytes = xcb_get_image_data_length(reply.get());
  // A 1280x1024 screen needs 1280 * 1024 * 4 = 5242880 bytes. Rows of 32-bit pixels need no
  // padding, so one copy fits them all; a shorter reply gives a null image instead of a read past
  // its end.
  if (bytes < int(image.sizeInBytes())) return {};
  std::memcpy(image.bits(), xcb_get_image_data(reply.get()), size_t(image.sizeInBytes()));
  return image;
}

}  // namespace quorvel::test
