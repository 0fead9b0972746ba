#include "UI/Helpers/PrimaryButton.h"

#include <QPushButton>

namespace quorvel {

void makePrimaryButton(QPushButton* primary) {
  if (!primary) return;
  // A focused auto-default button would otherwise become the dialog's default (Cancel included).
  for (auto* button : primary->window()->findChildren<QPushButton*>()) {
    if (button != primary) {
      button->setAutoDefault(false);
      button->setDefault(false);
    }
  }
  primary->setAutoDefault(true);
  // Set again so the dialog records it as its own default.
  primary->setDefault(false);
  primary->setDefault(true);
}

}  // namespace quorvel
