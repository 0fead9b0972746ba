#pragma once

#include "ApplicationAPI/HTTPResponse.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Which Host headers a server bound to loopback answers. A web page open in the user's browser
// can point a name it controls at 127.0.0.1 (DNS rebinding) and so reach the local API as its
// own origin; its requests still carry that name in Host, so only loopback names pass.
class LoopbackHostCheck {
 public:
  // True when `bindHost` is a loopback address, so that Host must be checked.
  static bool appliesTo(std::string_view bindHost);

  // True for exactly one Host value naming loopback: "localhost", an IPv4 address in 127/8 or
  // "[::1]", each with or without a port. A request without Host passes only for HTTP/1.0,
  // which does not require it.
  static bool accepts(const std::vector<std::string>& hostValues, bool http10);

  // One Host value, as above.
  static bool isLoopbackHost(std::string_view value);

  // The answer to a refused request.
  static HTTPResponse refusal();
};

}  // namespace quorvel
