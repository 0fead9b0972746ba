#pragma once

class QLayout;

namespace quorvel {

// Empties a layout that is rebuilt in place. Its widgets are hidden at once and deleted on the
// event loop's next turn: one of them may be the sender of the signal being handled.
struct LayoutClearing {
  static void clearLater(QLayout* layout);
};

}  // namespace quorvel
