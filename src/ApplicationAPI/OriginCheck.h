#pragma once

#include "ApplicationAPI/HTTPResponse.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Which web pages may use the API while it asks for no key. A browser sends the page's origin
// with every request it makes for a script, and lets any page reach a plain-HTTP address; so
// without a key only pages served by this machine itself may drive it.
class OriginCheck {
 public:
  using Addresses = std::function<std::vector<std::string>()>;

  // `ownNames`: the names that mean this machine (compared without regard to case);
  // `ownAddresses`: its interface addresses as numeric texts, asked for when an origin names an
  // address that is not loopback.
  OriginCheck(std::vector<std::string> ownNames, Addresses ownAddresses);
  static OriginCheck forThisMachine(std::vector<std::string> ownNames);

  // True for an origin "http://host[:port]" or "https://host[:port]" whose host is loopback, a
  // name under "localhost", one of the own names or one of the own addresses.
  bool isOwn(std::string_view origin) const;

  // The answer to a request from any other page.
  static HTTPResponse refusal();

 private:
  bool isOwnHost(std::string_view host) const;

  std::vector<std::string> ownNames_;
  Addresses ownAddresses_;
};

}  // namespace quorvel
