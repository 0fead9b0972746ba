/*
 * Links the box's widgets pairwise in layout order, after dropping the focus proxy that would hand
 * the box's focus to one button.
 */
#include "UI/Helpers/ButtonBoxTabOrder.h"

#include <QDialogButtonBox>
#include <QLayout>

namespace quorvel {

void tabInShownOrder(QDialogButtonBox* box) {
  if (!box || !box->layout()) return;
  box->setFocusProxy(nullptr);
  QWidget* previous = nullptr;
  for (int i = 0; i < box->layout()->count(); ++i) {
    QWidget* button = box->layout()->itemAt(i)->widget();
    // Spacers have no widget; skipping them links the buttons on either side directly.
    if (!button) continue;
    if (previous) QWidget::setTabOrder(previous, button);
    previous = button;
  }
}

}  // namespace quorvel
