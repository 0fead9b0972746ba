#pragma once

class QDialogButtonBox;

namespace quorvel {

// Makes Tab visit the buttons of `box` in the order they are shown. The box hands its focus to
// its first button shown, and forward Tab then jumps from that button past the others; without
// the hand-over, Tab goes from the control before the box through each button in turn. Call it
// once the buttons are added.
void tabInShownOrder(QDialogButtonBox* box);

}  // namespace quorvel
