#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace quorvel {

// What the diagnostics facade hands to a product-analytics client: one event with the
// properties that survived filtering (see Analytics.h), or none. Calls come from any thread.
class AnalyticsClient {
 public:
  virtual ~AnalyticsClient() = default;
  virtual void track(const QString& event, const std::optional<QVariantMap>& properties) = 0;
};

}  // namespace quorvel
