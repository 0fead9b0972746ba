/*
 * Announces this machine as a Bonjour service through an Avahi client that runs on its own poll
 * thread. start creates poll and client; the client's state callback publishes once the daemon
 * runs, and the group's callback publishes again under another name after a collision.
 * lifecycleMutex_ covers start, stop and network updates, while the group is touched only under
 * the poll lock, in callbacks or with the thread not running. The callbacks must not take
 * lifecycleMutex_, because stop holds it while waiting for their thread. nameMutex_ guards the
 * name separately, so callbacks can change it.
 */
#include "NetworkBroadcast/BonjourAdvertiser.h"

#include "Logging/Logging.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <sys/socket.h>

namespace quorvel {

BonjourAdvertiser::BonjourAdvertiser(Configuration configuration, QString serviceType)
    : configuration_(std::move(configuration)),
      serviceType_(std::move(serviceType)),
      log_(Logging::logger("Bonjour Advertiser")),
      publishedName_(configuration_.machineName) {}

BonjourAdvertiser::~BonjourAdvertiser() { stop(); }

// A DNS TXT string is one length byte followed by at most 255 bytes, so longer entries are cut.
// For the ID "abc" the entry "machineID=abc" has 13 bytes and the record is 14 long.
QByteArray BonjourAdvertiser::txtRecordData(const QString& machineID) {
  const QByteArray entry = "machineID=" + machineID.toUtf8();
  QByteArray record;
  record.append(static_cast<char>(std::min<qsizetype>(entry.size(), 255)));
  record.append(entry.left(255));
  return record;
}

void BonjourAdvertiser::start() {
  std::lock_guard lock(lifecycleMutex_);
  log_->debug("start");
  if (poll_) {
    log_->error("skipping start… already running");
    return;
  }
  poll_ = avahi_threaded_poll_new();
  if (!poll_) {
    log_->error("Bonjour advertisement unavailable: cannot create the Avahi poll");
    return;
  }
  int error = 0;
  // NO_FAIL: without a daemon the client waits for one and publishes once it appears.
  client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL,
                             reinterpret_cast<AvahiClientCallback>(&BonjourAdvertiser::onClientState), this, &error);
  // The poll is freed and cleared, so isAdvertising reports false and a later start can try again.
  if (!client_) {
    log_->error("Bonjour advertisement unavailable: {}", avahi_strerror(error));
    avahi_threaded_poll_free(poll_);
    poll_ = nullptr;
    return;
  }
  avahi_threaded_poll_start(poll_);
}

void BonjourAdvertiser::stop() {
  std::lock_guard lock(lifecycleMutex_);
  log_->debug("stop");
  if (!poll_) return;
  // Has to come first: it waits for the poll thread to end, after which no callback can use what
  // is freed below.
  avahi_threaded_poll_stop(poll_);
  // Freed before the client, because freeing the client also frees its groups and would leave
  // group_ dangling.
  if (group_) avahi_entry_group_free(group_);
  group_ = nullptr;
  avahi_client_free(client_);  // withdraws the service
  client_ = nullptr;
  avahi_threaded_poll_free(poll_);
  poll_ = nullptr;
}

bool BonjourAdvertiser::isAdvertising() const {
  std::lock_guard lock(lifecycleMutex_);
  // Tells that the advertiser was started, not that the daemon has registered the service.
  return poll_ != nullptr;
}

int BonjourAdvertiser::publicationCount() const { return publications_.load(); }

QString BonjourAdvertiser::publishedName() const {
  std::lock_guard lock(nameMutex_);
  return publishedName_;
}

// Each call moves on from the current name, "Studio" to "Studio #2" for example, and the result
// outlasts a stop and restart. Without an alternative the name stays as it is. The mutex is
// released on return, so publishedName can be called right after.
void BonjourAdvertiser::takeAlternativeName() {
  std::lock_guard lock(nameMutex_);
  const QByteArray taken = publishedName_.toUtf8();
  char* alternative = avahi_alternative_service_name(taken.constData());
  if (!alternative) return;
  publishedName_ = QString::fromUtf8(alternative);
  avahi_free(alternative);
  log_->warn("Bonjour service name already taken: {}; publishing as {}", taken.toStdString(),
             publishedName_.toStdString());
}

void BonjourAdvertiser::handleNetworkPathUpdate(NetworkPathStatus status) {
  std::lock_guard lock(lifecycleMutex_);
  // The status is recorded even while stopped; only a change from unsatisfied to satisfied goes
  // further, so repeated satisfied reports do not publish again.
  const auto previous = lastNetworkStatus_;
  lastNetworkStatus_ = status;
  if (previous != NetworkPathStatus::unsatisfied || status != NetworkPathStatus::satisfied) return;
  log_->info("Network restored — re-publishing Bonjour advertisement");
  if (!poll_) return;
  // Client and group belong to the poll thread, so they are used here only while its loop is held.
  avahi_threaded_poll_lock(poll_);
  // A client in another state needs nothing here: its callback publishes when it reaches the
  // running state.
  if (avahi_client_get_state(client_) == AVAHI_CLIENT_S_RUNNING) {
    if (group_) avahi_entry_group_reset(group_);
    publishLocked(client_);
  }
  avahi_threaded_poll_unlock(poll_);
}

void BonjourAdvertiser::onClientState(AvahiClient* client, int state, void* userdata) {
  auto* self = static_cast<BonjourAdvertiser*>(userdata);
  switch (state) {
    // Uses the client passed in, because Avahi may call back before avahi_client_new has returned
    // and client_ is set.
    case AVAHI_CLIENT_S_RUNNING: self->publishLocked(client); break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
      // Emptying the group withdraws the service but keeps the group, so the next running state
      // can fill it again.
      if (self->group_) avahi_entry_group_reset(self->group_);
      break;
    case AVAHI_CLIENT_FAILURE:
    case AVAHI_CLIENT_CONNECTING:
      // The daemon went away; the client reconnects by itself and the group is made anew.
      if (self->group_) avahi_entry_group_free(self->group_);
      // Makes publishLocked create a new group after reconnecting.
      self->group_ = nullptr;
      break;
    default: break;
  }
}

void BonjourAdvertiser::onGroupState(AvahiEntryGroup* group, int state, void* userdata) {
  auto* self = static_cast<BonjourAdvertiser*>(userdata);
  if (state == AVAHI_ENTRY_GROUP_COLLISION) {
    // Another machine on the network has the name: announce under Avahi's alternative.
    self->takeAlternativeName();
    // The group still holds the refused entry, and publishLocked returns early for a group that is
    // not empty.
    avahi_entry_group_reset(group);
    self->publishLocked(avahi_entry_group_get_client(group));
  } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
    self->log_->error("Bonjour service could not be registered");
  }
}

// Needs the poll lock, or to run inside a callback.
void BonjourAdvertiser::publishLocked(AvahiClient* client) {
  if (!group_) {
    group_ = avahi_entry_group_new(client, reinterpret_cast<AvahiEntryGroupCallback>(&BonjourAdvertiser::onGroupState),
                                   this);
    if (!group_) {
      log_->error("Bonjour service could not be created: {}", avahi_strerror(avahi_client_errno(client)));
      return;
    }
  }
  // A filled group is already published or being registered; adding to it again would announce the
  // service twice.
  if (!avahi_entry_group_is_empty(group_)) return;
  const QByteArray type = serviceType_.toUtf8();
  // Avahi takes the plain text and adds the length byte itself, unlike the record built by
  // txtRecordData.
  const QByteArray txt = "machineID=" + configuration_.machineID.toUtf8();
  // Bound to one interface, the service is announced there only, with that address's family.
  const AvahiProtocol protocol = configuration_.interfaceIndex == AVAHI_IF_UNSPEC ? AVAHI_PROTO_UNSPEC
                                 : configuration_.addressFamily == AF_INET6          ? AVAHI_PROTO_INET6
                                                                                      : AVAHI_PROTO_INET;
  // Starting as a collision lets the loop run its first attempt, which uses the current name; up
  // to 15 alternatives follow.
  int added = AVAHI_ERR_COLLISION;
  // A name this daemon already publishes for someone else is refused at once; a bounded
  // number of alternatives keeps a crowded network from spinning here.
  for (int attempt = 0; attempt < 16 && added == AVAHI_ERR_COLLISION; ++attempt) {
    if (attempt > 0) takeAlternativeName();
    const QByteArray name = publishedName().toUtf8();
    added = avahi_entry_group_add_service(group_, configuration_.interfaceIndex, protocol, AvahiPublishFlags(0),
                                          name.constData(), type.constData(), nullptr, nullptr, configuration_.port,
                                          txt.constData(), nullptr);
  }
  if (added != AVAHI_OK || avahi_entry_group_commit(group_) != AVAHI_OK) {
    log_->error("Bonjour service could not be published: {}", avahi_strerror(avahi_client_errno(client)));
    return;
  }
  // Under the name actually announced, which a collision may have changed.
  log_->info("Bonjour service advertised: {} on port {}", publishedName().toStdString(), configuration_.port);
  // Counts commits accepted by Avahi, republishing included; a collision on the network can still
  // be reported afterwards.
  ++publications_;
}

}  // namespace quorvel
