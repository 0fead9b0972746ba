#pragma once

#include "Model/DiscoveredService.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// Finds again, among the machines discovery lists, the publisher that a stored identity (its
// machine ID immediately followed by its name) stands for: the machine announcing that
// identity; else the one announcing the same machine ID under another name (a publisher
// renamed after a name collision, "Studio #2"), the stored name breaking a tie. The one rule
// for every place that looks a publisher up: the running channels, the source pickers, the
// group subscription sheet.
struct PublisherResolver {
  QString identity;
  // The machine ID and name the machine last answered with; empty when it never answered.
  QString machineID;
  QString machineName;

  std::optional<DiscoveredService> resolve(const QList<DiscoveredService>& services) const;
};

}  // namespace quorvel
