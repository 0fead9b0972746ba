#pragma once

#include "ApplicationAPI/HTTPResponse.h"

#include <string>
#include <string_view>

namespace quorvel {

// Which web pages may use the API while it asks for no key. A browser sends the page's origin
// with every request it makes for a script and lets any page reach a plain-HTTP address; any
// other port of this machine may serve a page nobody vetted. So without a key only the API's own
// pages (same scheme, host and port as the request reached the server at) may drive it.
class OriginCheck {
 public:
  // `secure`: whether the server is reached over TLS (its pages' scheme is then "https").
  explicit OriginCheck(bool secure);

  // True for an origin "scheme://host[:port]" with the server's scheme and the host and port of
  // `hostHeader` (the request's Host value, already vetted). Default ports are filled in on
  // both sides; hosts compare without regard to case or a trailing dot.
  bool isOwn(std::string_view origin, std::string_view hostHeader) const;

  // The origin of the API's own pages when reached at `hostHeader`, for messages.
  std::string ownOrigin(std::string_view hostHeader) const;

  // The answer to a request from any other page.
  static HTTPResponse refusal();

 private:
  bool secure_;
};

}  // namespace quorvel
