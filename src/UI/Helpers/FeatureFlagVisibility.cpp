#include "UI/Helpers/FeatureFlagVisibility.h"

namespace quorvel {

bool featureFlag(QWidget* widget, Features::Flag flag) {
  const bool enabled = Features::isEnabled(flag);
  // Hidden explicitly, so showing the parent does not bring it back. A window is never
  // opened from here, only kept closed.
  if (!enabled) {
    widget->hide();
  } else if (!widget->isWindow()) {
    widget->show();
  }
  return enabled;
}

}  // namespace quorvel
