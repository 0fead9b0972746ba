#pragma once

class QToolBar;

namespace quorvel {

// Lets Tab stop at the buttons a toolbar made for its actions, as at any other button: a
// toolbar leaves them to the mouse. Call it once the actions are added.
void giveToolbarButtonsTabStops(QToolBar* toolbar);

}  // namespace quorvel
