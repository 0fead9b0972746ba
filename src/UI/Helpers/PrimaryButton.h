#pragma once

class QPushButton;

namespace quorvel {

// Makes `primary` the button Return presses in its dialog, whichever field or button has the
// keyboard; the other buttons of the dialog no longer take that role when they get the focus.
// Call once the button is inside its dialog.
void makePrimaryButton(QPushButton* primary);

}  // namespace quorvel
