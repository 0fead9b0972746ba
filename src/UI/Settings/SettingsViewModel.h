#pragma once

#include "UI/Settings/SettingsPage.h"

#include <QList>
#include <QObject>

namespace quorvel {

// What the settings window shows and its browser-like back and forward history. One lives for
// the whole process, so the window opens on the page it showed last. Main thread only.
//
// Moving inside the window (setCurrentPage) records the page left; navigate() (used from
// outside the window) starts afresh with empty histories. The two histories together never
// hold more than kMaxHistory entries. The window's navigation stack is kept as its depth.
class SettingsViewModel : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxHistory = 50;

  explicit SettingsViewModel(QObject* parent = nullptr);

  const SettingsPage& currentPage() const { return currentPage_; }
  void setCurrentPage(SettingsPage page);
  int navigationPathCount() const { return pathCount_; }
  void setNavigationPathCount(int count);
  const QList<SettingsNavigationState>& backHistory() const { return backHistory_; }
  const QList<SettingsNavigationState>& forwardHistory() const { return forwardHistory_; }
  bool isNavigating() const { return isNavigating_; }

  void navigate(const SettingsPage& page);
  void navigate(SettingsTab tab) { navigate(SettingsPage::forTab(tab)); }
  void goBack();
  void goForward();

 signals:
  void currentPageChanged();
  void navigationPathChanged();
  void backHistoryChanged();
  void forwardHistoryChanged();
  void isNavigatingChanged();

 private:
  void recordHistory(const SettingsNavigationState& state);
  void move(QList<SettingsNavigationState>& from, QList<SettingsNavigationState>& to, void (SettingsViewModel::*fromChanged)(),
            void (SettingsViewModel::*toChanged)());
  void setNavigating(bool navigating);
  void setBackHistory(QList<SettingsNavigationState> history);
  void setForwardHistory(QList<SettingsNavigationState> history);

  SettingsPage currentPage_ = SettingsPage::forTab(SettingsTab::general);
  int pathCount_ = 0;
  QList<SettingsNavigationState> backHistory_;
  QList<SettingsNavigationState> forwardHistory_;
  bool isNavigating_ = false;
};

}  // namespace quorvel
