/*
 * Publishes a uniquely named service on the loopback interface through avahi-daemon, then browses
 * for it and resolves it to compare its address and TXT record. The test thread sets everything up
 * before it starts Avahi's poll thread. From then on onBrowsed starts a resolver for the wanted
 * name, onResolved stores what it finds in the shared Sighting, and the test thread waits on its
 * condition variable. The poll thread is stopped before anything is freed.
 */
#include "support/TestSupport.h"

#include <QUuid>
#include <gtest/gtest.h>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <net/if.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Used for both publishing and browsing, which must name the same type to meet.
constexpr const char* kServiceType = "_quorvel._tcp";

// What the browser and resolver saw; written on Avahi's thread.
struct Sighting {
  // Set before the poll thread starts and left alone afterwards, so callbacks read it without the
  // mutex. The same holds for client.
  std::string wantedName;
  std::mutex mutex;
  std::condition_variable changed;
  bool resolved = false;
  // A non-empty text ends the test's wait early, just as resolved does.
  std::string failure;
  std::string address;
  std::vector<std::string> txt;
  AvahiClient* client = nullptr;
};

void onResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                const char*, const char*, const char*, const char*, const AvahiAddress* address, uint16_t,
                AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
  auto* sighting = static_cast<Sighting*>(userdata);
  {
    std::lock_guard lock(sighting->mutex);
    if (event == AVAHI_RESOLVER_FOUND) {
      char text[AVAHI_ADDRESS_STR_MAX] = {};
      avahi_address_snprint(text, sizeof(text), address);
      sighting->address = text;
      // Entries carry their own length and belong to Avahi, so each is copied by size into a
      // string that outlives the callback.
      for (AvahiStringList* entry = txt; entry; entry = avahi_string_list_get_next(entry)) {
        sighting->txt.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(entry)),
                                   avahi_string_list_get_size(entry));
      }
      sighting->resolved = true;
    } else {
      // The error code is kept by the client, which is reached through the resolver; it is
      // therefore read before the resolver is freed below.
      sighting->failure = std::string("resolve failed: ") +
                          avahi_strerror(avahi_client_errno(avahi_service_resolver_get_client(resolver)));
    }
  }
  sighting->changed.notify_all();
  // The resolver frees itself after its first report, because onBrowsed keeps no pointer to it.
  avahi_service_resolver_free(resolver);
}

void onBrowsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
               const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata) {
  auto* sighting = static_cast<Sighting*>(userdata);
  if (event == AVAHI_BROWSER_FAILURE) {
    {
      std::lock_guard lock(sighting->mutex);
      sighting->failure = std::string("browse failed: ") + avahi_strerror(avahi_client_errno(sighting->client));
    }
    sighting->changed.notify_all();
    return;
  }
  // Removals, end-of-list notices and other instances of the same type are passed over.
  if (event != AVAHI_BROWSER_NEW || sighting->wantedName != name) return;
  avahi_service_resolver_new(sighting->client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                             AvahiLookupFlags(0), onResolved, sighting);
}

}  // namespace

TEST(AvahiService, PublishedServiceIsBrowsedWithItsTxtRecord) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  const unsigned loopback = if_nametoindex("lo");
  ASSERT_NE(loopback, 0u);

  // Twelve hex digits of a random UUID keep this run's service apart from that of another run. The
  // tag goes into both the name and the TXT record.
  const std::string tag = QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString();
  Sighting sighting;
  sighting.wantedName = "Quorvel Service Test " + tag;
  const std::string machineRecord = "machineID=" + tag;

  AvahiThreadedPoll* poll = avahi_threaded_poll_new();
  ASSERT_NE(poll, nullptr);
  int error = 0;
  // With no client yet to ask, a failure here is reported through the error argument; later calls
  // use avahi_client_errno.
  AvahiClient* client = avahi_client_new(avahi_threaded_poll_get(poll), AvahiClientFlags(0), nullptr, nullptr, &error);
  ASSERT_NE(client, nullptr) << "avahi-daemon: cannot connect: " << avahi_strerror(error);
  sighting.client = client;
  ASSERT_EQ(avahi_client_get_state(client), AVAHI_CLIENT_S_RUNNING) << "avahi-daemon is not running";

  AvahiEntryGroup* group = avahi_entry_group_new(client, nullptr, nullptr);
  ASSERT_NE(group, nullptr) << avahi_strerror(avahi_client_errno(client));
  // The null domain and host select the daemon's defaults. The last nullptr ends the variable list
  // of TXT strings.
  ASSERT_EQ(avahi_entry_group_add_service(group, static_cast<AvahiIfIndex>(loopback), AVAHI_PROTO_INET,
                                          AvahiPublishFlags(0), sighting.wantedName.c_str(), kServiceType,
                                          nullptr, nullptr, 24999, machineRecord.c_str(), nullptr),
            AVAHI_OK)
      << "avahi-daemon: cannot add the service: " << avahi_strerror(avahi_client_errno(client));
  // Nothing is announced until the group is committed.
  ASSERT_EQ(avahi_entry_group_commit(group), AVAHI_OK) << avahi_strerror(avahi_client_errno(client));

  AvahiServiceBrowser* browser =
      avahi_service_browser_new(client, static_cast<AvahiIfIndex>(loopback), AVAHI_PROTO_INET, kServiceType,
                                nullptr, AvahiLookupFlags(0), onBrowsed, &sighting);
  ASSERT_NE(browser, nullptr) << avahi_strerror(avahi_client_errno(client));
  // Started last: until now no other thread touches the client, so the calls above need no poll
  // lock.
  ASSERT_EQ(avahi_threaded_poll_start(poll), 0);

  {
    std::unique_lock lock(sighting.mutex);
    // The predicate is checked under the mutex before waiting, so a result that arrived earlier is
    // not missed.
    sighting.changed.wait_for(lock, std::chrono::seconds(20),
                              [&] { return sighting.resolved || !sighting.failure.empty(); });
    // These checks are non-fatal so that the clean-up below still runs; the poll thread holds a
    // pointer to the local Sighting.
    EXPECT_TRUE(sighting.resolved) << "avahi-daemon: the published service was not seen. " << sighting.failure;
    EXPECT_EQ(sighting.address, "127.0.0.1");
    EXPECT_EQ(sighting.txt, std::vector<std::string>{machineRecord});
  }

  // Stopping waits for the poll thread to end, so no callback can run during the frees. The poll
  // object goes last because the client was built on it.
  avahi_threaded_poll_stop(poll);
  avahi_service_browser_free(browser);
  avahi_entry_group_free(group);
  avahi_client_free(client);
  avahi_threaded_poll_free(poll);
}
