#include "UI/Helpers/ToolbarTabStops.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

namespace quorvel {

void giveToolbarButtonsTabStops(QToolBar* toolbar) {
  if (!toolbar) return;
  for (QAction* action : toolbar->actions()) {
    // Widgets put on the toolbar keep their own focus; only the toolbar's own buttons take none.
    if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
        button && button->defaultAction() == action && button->focusPolicy() == Qt::NoFocus)
      button->setFocusPolicy(Qt::TabFocus);
  }
}

}  // namespace quorvel
