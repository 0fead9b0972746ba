/*
 * Takes items off the front until none is left; deleting an item does not delete its widget.
 */
#include "UI/Helpers/LayoutClearing.h"

#include <QLayout>
#include <QWidget>

namespace quorvel {

void LayoutClearing::clearLater(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

}  // namespace quorvel
