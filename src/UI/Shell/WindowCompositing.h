#pragma once

namespace quorvel {

// Whether the desktop composes windows, so that a window's opacity and its translucent pixels
// are shown as such. Where nothing composes them, a window given an opacity shows fully opaque.
// Asked afresh each time: a compositing manager can start or stop during a session.
// Main thread only.
struct WindowCompositing {
  // X11: some client owns the compositing manager selection of the default screen. Windows
  // and macOS always compose. Wayland composes but does not apply a window's opacity, and the
  // offscreen and other platforms have no one to compose, so these count as not composing.
  static bool isActive();
};

}  // namespace quorvel
