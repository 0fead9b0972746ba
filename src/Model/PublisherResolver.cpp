#include "Model/PublisherResolver.h"

namespace quorvel {

std::optional<DiscoveredService> PublisherResolver::resolve(const QList<DiscoveredService>& services) const {
  if (identity.isEmpty()) return std::nullopt;
  for (const auto& service : services) {
    if (service.id() == identity) return service;
  }
  // A renamed publisher keeps its machine ID. Without an answer on record the ID is the part
  // of the identity a listed machine ID starts.
  const auto sameMachine = [&](const DiscoveredService& service) {
    if (service.machineID.isEmpty()) return false;
    if (!machineID.isEmpty()) return service.machineID == machineID;
    return identity.size() > service.machineID.size() && identity.startsWith(service.machineID);
  };
  // Closest first: the stored name, a renamed form of it ("Studio #2"), any other name.
  std::optional<DiscoveredService> found;
  int foundRank = 3;
  for (const auto& service : services) {
    if (!sameMachine(service)) continue;
    const QString storedName =
        identity.startsWith(service.machineID) ? identity.mid(service.machineID.size()) : machineName;
    const int rank = service.machineName == storedName ? 0 : service.machineName.startsWith(storedName) ? 1 : 2;
    if (rank < foundRank) {
      found = service;
      foundRank = rank;
    }
  }
  return found;
}

}  // namespace quorvel
