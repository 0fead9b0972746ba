#pragma once

#include "ApplicationAPI/HTTPResponse.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Which Host headers the server answers. A web page open in the user's browser can point a
// name it controls at this machine (DNS rebinding) and so reach the local API as its own
// origin; its requests still carry that name in Host. So Host must be an IP address (any
// address: other machines on the network reach us by one) or one of this machine's own names.
class HostHeaderCheck {
 public:
  // `ownNames`: the names that mean this machine, compared without regard to case.
  explicit HostHeaderCheck(std::vector<std::string> ownNames);
  // "localhost", the host name and the host name + ".local".
  static HostHeaderCheck forThisMachine();

  // True for exactly one acceptable Host value. A request without Host passes only for
  // HTTP/1.0, which does not require it.
  bool accepts(const std::vector<std::string>& hostValues, bool http10) const;
  // One Host value: an IPv4 address, a bracketed IPv6 address or an own name, each with or
  // without a port.
  bool acceptsHost(std::string_view value) const;

  const std::vector<std::string>& ownNames() const { return ownNames_; }

  // The answer to a refused request.
  static HTTPResponse refusal();

 private:
  std::vector<std::string> ownNames_;
};

}  // namespace quorvel
