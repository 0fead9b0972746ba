#pragma once

#include "UI/Settings/LocaleStatusSource.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <vector>

namespace quorvel {

class DataController;
class LocaleStatusView;

// "Configured Languages": how many languages are reserved against the system's maximum, with
// a warning when a reserved language's assets are unsupported, and, opened, one row per
// reserved language with its asset state. While on screen it polls the reservations: every
// 2 s while an installation runs or a language is unsupported, every 10 s otherwise, and
// afresh when the speech engine changes. It reserves and releases nothing.
class LocaleStatusSummaryView : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kBusyInterval{2000};
  static constexpr std::chrono::milliseconds kQuietInterval{10000};

  LocaleStatusSummaryView(DataController& dataController, LocaleStatusSource source, QWidget* parent = nullptr);

  // The wait after a poll that returned `statuses`.
  static std::chrono::milliseconds interval(const std::vector<LocaleAssetStatus>& statuses);
  // Some reserved language's assets are unsupported.
  static bool hasIssues(const std::vector<LocaleAssetStatus>& statuses);

  const std::vector<LocaleAssetStatus>& localeStatuses() const { return statuses_; }
  int maxReservations() const { return maxReservations_; }
  bool isPolling() const { return polling_; }
  // The wait before the next poll, once a poll has returned.
  std::chrono::milliseconds nextPollInterval() const { return std::chrono::milliseconds(timer_.interval()); }
  bool isPollScheduled() const { return timer_.isActive(); }

  QToolButton* disclosure() const { return disclosure_; }
  QLabel* countLabel() const { return count_; }
  QLabel* countIcon() const { return countIcon_; }
  QWidget* content() const { return content_; }
  QList<LocaleStatusView*> rows() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void startRefreshing();
  void stopRefreshing();
  void poll();
  void received(std::vector<LocaleAssetStatus> statuses, std::uint64_t generation);
  void render();

  LocaleStatusSource source_;
  std::vector<LocaleAssetStatus> statuses_;
  int maxReservations_ = 0;
  bool polling_ = false;
  std::uint64_t generation_ = 0;
  QTimer timer_;
  QToolButton* disclosure_;
  QLabel* countIcon_;
  QLabel* count_;
  QWidget* content_;
};

}  // namespace quorvel
