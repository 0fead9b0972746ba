#pragma once

#include <QVariantMap>

namespace quorvel {

// An object that adds its own properties to an analytics event about it
// (see Analytics.h for the values an event can carry).
class AnalyticItem {
 public:
  virtual ~AnalyticItem() = default;
  virtual QVariantMap analyticProperties() const = 0;
};

}  // namespace quorvel
