#pragma once

#include "Diagnostics/AnalyticsClient.h"

#include <QDateTime>

#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

namespace quorvel {

// The analytics client of this build: it stamps each event and keeps the newest ones of
// this session in memory. Nothing leaves the machine.
class LocalAnalyticsClient final : public AnalyticsClient {
 public:
  struct Configuration {
    QString projectToken;
    std::chrono::seconds flushInterval{60};
  };

  struct TrackedEvent {
    QString name;
    std::optional<QVariantMap> properties;
    QDateTime time;
  };

  static constexpr std::size_t kEventLimit = 1000;

  explicit LocalAnalyticsClient(Configuration configuration);

  void track(const QString& event, const std::optional<QVariantMap>& properties) override;

  const Configuration& configuration() const { return configuration_; }
  std::vector<TrackedEvent> events() const;

 private:
  const Configuration configuration_;
  mutable std::mutex mutex_;
  std::deque<TrackedEvent> events_;
};

}  // namespace quorvel
