/*
 * Holds two optional requests and signals real changes only, so asking twice for the same window
 * signals once until the request is set back to none.
 */
#include "UI/Shell/WindowRouter.h"

namespace quorvel {

void WindowRouter::setRequestedWindowID(std::optional<QUuid> id) {
  if (requestedWindowID_ == id) return;
  requestedWindowID_ = std::move(id);
  emit requestedWindowIDChanged();
}

void WindowRouter::setRequestedSettingsTab(std::optional<QString> tab) {
  if (requestedSettingsTab_ == tab) return;
  requestedSettingsTab_ = std::move(tab);
  emit requestedSettingsTabChanged();
}

}  // namespace quorvel

#include "moc_WindowRouter.cpp"
