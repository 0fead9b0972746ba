/*
 * Tracks the page shown, the depth of the navigation stack and the back and forward lists, and
 * signals each change. Ordinary moves go through the two setters, which record the state just
 * left. Going back, going forward and navigate() use the same setters with isNavigating_ set, so
 * their own steps are not recorded as new moves.
 */
#include "UI/Settings/SettingsViewModel.h"

namespace quorvel {

SettingsViewModel::SettingsViewModel(QObject* parent) : QObject(parent) {}

// The page signal goes out before the history is recorded, so its listeners still see the old
// lists; the history signals follow.
void SettingsViewModel::setCurrentPage(SettingsPage page) {
  const SettingsPage previous = currentPage_;
  currentPage_ = std::move(page);
  if (!(currentPage_ == previous)) emit currentPageChanged();
  if (isNavigating_ || currentPage_ == previous) return;
  recordHistory({previous, pathCount_});
}

void SettingsViewModel::setNavigationPathCount(int count) {
  const int previous = pathCount_;
  pathCount_ = count;
  if (count != previous) emit navigationPathChanged();
  if (isNavigating_ || count == previous) return;
  recordHistory({currentPage_, previous});
}

// A repeat of the newest entry is dropped and leaves the forward list alone. Otherwise a 51st
// entry pushes out the oldest, and a new move ends the forward branch.
void SettingsViewModel::recordHistory(const SettingsNavigationState& state) {
  if (!backHistory_.isEmpty() && backHistory_.last() == state) return;
  backHistory_.append(state);
  if (backHistory_.size() > kMaxHistory) backHistory_.removeFirst();
  emit backHistoryChanged();
  forwardHistory_.clear();
  emit forwardHistoryChanged();
}

void SettingsViewModel::setNavigating(bool navigating) {
  if (isNavigating_ == navigating) return;
  isNavigating_ = navigating;
  emit isNavigatingChanged();
}

void SettingsViewModel::setBackHistory(QList<SettingsNavigationState> history) {
  if (backHistory_ == history) return;
  backHistory_ = std::move(history);
  emit backHistoryChanged();
}

void SettingsViewModel::setForwardHistory(QList<SettingsNavigationState> history) {
  if (forwardHistory_ == history) return;
  forwardHistory_ = std::move(history);
  emit forwardHistoryChanged();
}

void SettingsViewModel::navigate(const SettingsPage& page) {
  setNavigating(true);
  setCurrentPage(page);
  setNavigationPathCount(0);
  setNavigating(false);
  setBackHistory({});
  setForwardHistory({});
}

// With back [A, B] and C shown, going back leaves back [A], forward [C] and B shown. Depth is
// lowered in single steps, 3 to 2 to 1 for a target of 1; a target deeper than the current stack
// leaves the depth as it is.
void SettingsViewModel::move(QList<SettingsNavigationState>& from, QList<SettingsNavigationState>& to,
                             void (SettingsViewModel::*fromChanged)(), void (SettingsViewModel::*toChanged)()) {
  if (from.isEmpty()) return;
  const SettingsNavigationState target = from.takeLast();
  emit(this->*fromChanged)();
  setNavigating(true);
  to.append({currentPage_, pathCount_});
  emit(this->*toChanged)();
  setCurrentPage(target.page);
  // The stack only ever shrinks here, one entry per write; this model never pushes.
  while (pathCount_ > target.pathCount) setNavigationPathCount(pathCount_ - 1);
  setNavigating(false);
}

void SettingsViewModel::goBack() {
  move(backHistory_, forwardHistory_, &SettingsViewModel::backHistoryChanged,
       &SettingsViewModel::forwardHistoryChanged);
}

void SettingsViewModel::goForward() {
  move(forwardHistory_, backHistory_, &SettingsViewModel::forwardHistoryChanged,
       &SettingsViewModel::backHistoryChanged);
}

}  // namespace quorvel

#include "moc_SettingsViewModel.cpp"
