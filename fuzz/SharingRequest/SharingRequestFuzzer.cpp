// The sharing server's one-shot requests as gRPC hands them over (protobuf bytes, the
// first byte picks the request), checked against a catalog with known passwords. A check
// passes exactly when the password given is the one set (or none is set).
#include "NetworkBroadcast/SharingCatalog.h"

#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

// Built and filled on the first call; later inputs get the same object by const reference, so they
// are all checked against the same channels, groups and passwords.
const SharingCatalog& catalog() {
  static SharingCatalog shared("machine-1", "Stage", "machine-secret");
  static const bool filled = [] {
    // The expected results in the switch below repeat these ids and passwords: change one here
    // without the other and a correct answer aborts.
    shared.setChannels({{"open", "Open", "en", std::nullopt}, {"closed", "Closed", "fr", std::string("bee")}});
    shared.setGroups({{"group", "Group", {"open", "closed"}, "#ff0000", std::string("gee")},
                      {"free", "Free", {"open"}, "#00ff00", std::nullopt}});
    return true;
  }();
  (void)filled;
  return shared;
}

// An empty field counts as no password given: the catalog then gets nullopt, not an empty string.
std::optional<std::string> given(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

template <typename Request>
bool parse(Request& request, const uint8_t* data, size_t size) {
  return request.ParseFromArray(data, static_cast<int>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& shared = catalog();
  const uint8_t* rest = data + 1;
  const size_t length = size - 1;
  // Any first byte picks a request: 6 gives 6 % 4 = 2, the group password check.
  switch (data[0] % 4) {
    case 0: {
      sharing::ValidatePasswordRequest request;
      if (!parse(request, rest, length)) return 0;
      // Comparing the two results catches a wrong password accepted as well as the right one
      // refused.
      if (shared.machinePasswordMatches(request.machine_password()) != (request.machine_password() == "machine-secret")) {
        std::abort();
      }
      break;
    }
    case 1: {
      sharing::ValidateChannelPasswordRequest request;
      if (!parse(request, rest, length)) return 0;
      const bool matches = shared.channelPasswordMatches(request.channel_id(), given(request.channel_password()));
      // "open" has no password, so it passes whatever is given; "closed" passes with "bee" but not
      // with an empty password, and an id not in the catalog must fail.
      const bool expected = request.channel_id() == "open" ||
                            (request.channel_id() == "closed" && request.channel_password() == "bee");
      if (matches != expected) std::abort();
      break;
    }
    case 2: {
      sharing::ValidateGroupPasswordRequest request;
      if (!parse(request, rest, length)) return 0;
      const bool matches = shared.groupPasswordMatches(request.group_id(), given(request.group_password()));
      const bool expected = request.group_id() == "free" ||
                            (request.group_id() == "group" && request.group_password() == "gee");
      if (matches != expected) std::abort();
      (void)shared.groupContainsChannel(request.group_id(), request.machine_password());
      break;
    }
    default: {
      sharing::StreamRequest request;
      if (!parse(request, rest, length)) return 0;
      (void)shared.channelPasswordMatches(request.channel_id(), given(request.channel_password()));
      (void)shared.groupPasswordMatches(request.group_id(), given(request.group_password()));
      (void)shared.group(request.group_id());
      // The same bytes are read again as another message type; whether that succeeds does not
      // matter, as the response is built without the request.
      sharing::DiscoveryRequest discovery;
      (void)parse(discovery, rest, length);
      (void)shared.discoveryResponse().SerializeAsString();
      break;
    }
  }
  return 0;
}
