#pragma once

#include "NetworkBroadcast/NetworkPathStatus.h"

#include <QByteArray>
#include <QString>

#include <spdlog/logger.h>

#include <cstdint>
#include <memory>
#include <atomic>
#include <mutex>
#include <optional>

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiEntryGroup;

namespace quorvel {

// Announces this sharing machine on the local network: a DNS-SD service of type
// "_quorvel._tcp" named after the machine, on the sharing port, with the machine
// identifier in its TXT record ("machineID"). Publishes again when the network comes back
// after an outage, and whenever the Avahi daemon returns. Thread-safe; start and stop
// return once Avahi has the request.
class BonjourAdvertiser {
 public:
  struct Configuration {
    QString machineName;
    QString machineID;
    std::uint16_t port = 0;
    // Where to announce: every interface (-1), or only the one sharing is bound to, with the
    // family (AF_INET, AF_INET6) of its address.
    int interfaceIndex = -1;
    int addressFamily = 0;
    friend bool operator==(const Configuration&, const Configuration&) = default;
  };

  static constexpr const char* kServiceType = "_quorvel._tcp";

  explicit BonjourAdvertiser(Configuration configuration, QString serviceType = QString::fromLatin1(kServiceType));
  ~BonjourAdvertiser();
  BonjourAdvertiser(const BonjourAdvertiser&) = delete;
  BonjourAdvertiser& operator=(const BonjourAdvertiser&) = delete;

  const Configuration& configuration() const { return configuration_; }

  void start();
  void stop();
  // Re-publishes when the path goes from unsatisfied to satisfied (never on the first update).
  void handleNetworkPathUpdate(NetworkPathStatus status);

  bool isAdvertising() const;
  // How often the service has been handed to Avahi (first publication included).
  int publicationCount() const;
  // The name the service is announced under: the machine name, or the alternative Avahi
  // proposed after a name collision.
  QString publishedName() const;

  // The TXT record: one "machineID=<id>" string in DNS-SD form (length byte, then text).
  static QByteArray txtRecordData(const QString& machineID);

 private:
  static void onClientState(AvahiClient* client, int state, void* userdata);
  static void onGroupState(AvahiEntryGroup* group, int state, void* userdata);
  void publishLocked(AvahiClient* client);  // on Avahi's thread or with its lock held
  void takeAlternativeName();               // the same

  const Configuration configuration_;
  const QString serviceType_;
  std::shared_ptr<spdlog::logger> log_;

  // Serialises start, stop and path updates; never taken on Avahi's thread.
  mutable std::mutex lifecycleMutex_;
  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  std::optional<NetworkPathStatus> lastNetworkStatus_;
  // Touched on Avahi's thread, or with its lock held, or once its thread has stopped.
  AvahiEntryGroup* group_ = nullptr;
  std::atomic<int> publications_{0};
  mutable std::mutex nameMutex_;
  QString publishedName_;
};

}  // namespace quorvel
