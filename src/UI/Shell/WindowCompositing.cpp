#include "UI/Shell/WindowCompositing.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Only for DefaultScreen, a field of the display that names the screen the program was given.
#include <X11/Xlib.h>

namespace quorvel {
namespace {

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

bool x11CompositingManagerRuns() {
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  Display* display = x11->display();
  const int screen = display ? DefaultScreen(display) : 0;
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
  // Only if it exists: a selection nobody ever named has no owner.
  ReplyPointer<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr),
      &std::free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return false;
  ReplyPointer<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &std::free);
  return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace

bool WindowCompositing::isActive() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("xcb")) return x11CompositingManagerRuns();
  return platform == QLatin1String("windows") || platform == QLatin1String("cocoa");
}

}  // namespace quorvel
