/*
 * Tells whether a browser's Origin header names the same scheme, host and port as the request's
 * Host header. isOwn strips the scheme from the origin, then sends both texts through
 * parseAuthority, so that defaults and spelling are evened out in the same way before sameHost
 * compares them. A text that cannot be parsed never matches.
 */
#include "ApplicationAPI/OriginCheck.h"

#include "ApplicationAPI/APITextRules.h"

#include <boost/asio/ip/address.hpp>

#include <optional>

namespace quorvel {

namespace {

// The host is a view into the parsed text, so an Authority must not outlive the string it came
// from.
struct Authority {
  std::string_view host;  // without brackets
  bool bracketed = false;
  unsigned port = 0;
};

// "host[:port]" or "[v6][:port]", the port defaulting to `defaultPort`.
std::optional<Authority> parseAuthority(std::string_view text, unsigned defaultPort) {
  Authority authority;
  authority.port = defaultPort;
  std::string_view portText;
  bool hasPort = false;
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    authority.host = text.substr(1, close - 1);
    authority.bracketed = true;
    text.remove_prefix(close + 1);
    if (!text.empty()) {
      if (text.front() != ':') return std::nullopt;
      portText = text.substr(1);
      hasPort = true;
    }
  } else {
    const auto colon = text.find(':');
    // Without a colon this is substr(0, npos), which takes the whole text as the host.
    authority.host = text.substr(0, colon);
    if (colon != std::string_view::npos) {
      portText = text.substr(colon + 1);
      hasPort = true;
    }
    // Keeps a path, a query, user information or blanks from being taken for part of a host name.
    if (authority.host.find_first_of("/?#@ \t") != std::string_view::npos) return std::nullopt;
  }
  if (authority.host.empty()) return std::nullopt;
  if (hasPort) {
    // Must come before stoul, which throws on text that does not start with a number.
    if (!APITextRules::isPortText(portText)) return std::nullopt;
    authority.port = static_cast<unsigned>(std::stoul(std::string(portText)));
  }
  if (!authority.bracketed && authority.host.ends_with('.')) authority.host.remove_suffix(1);
  return authority;
}

bool sameHost(const Authority& a, const Authority& b) {
  // A bracketed IPv6 address never equals a plain name or an IPv4 address, even if both lead to
  // the same machine.
  if (a.bracketed != b.bracketed) return false;
  if (a.bracketed) {
    // "[::1]" and "[0:0::1]" name one address.
    boost::system::error_code ea;
    boost::system::error_code eb;
    const auto left = boost::asio::ip::make_address_v6(std::string(a.host), ea);
    const auto right = boost::asio::ip::make_address_v6(std::string(b.host), eb);
    return !ea && !eb && left == right;
  }
  return APITextRules::equalsIgnoringCase(a.host, b.host);
}

}  // namespace

OriginCheck::OriginCheck(bool secure) : secure_(secure) {}

bool OriginCheck::isOwn(std::string_view origin, std::string_view hostHeader) const {
  const std::string_view scheme = secure_ ? "https://" : "http://";
  if (origin.size() <= scheme.size() || !APITextRules::equalsIgnoringCase(origin.substr(0, scheme.size()), scheme)) {
    return false;  // another scheme, "null" (a file or a sandboxed frame), no origin form at all
  }
  const unsigned defaultPort = secure_ ? 443 : 80;
  const auto page = parseAuthority(origin.substr(scheme.size()), defaultPort);
  const auto server = parseAuthority(hostHeader, defaultPort);
  return page && server && page->port == server->port && sameHost(*page, *server);
}

std::string OriginCheck::ownOrigin(std::string_view hostHeader) const {
  // The Host text is copied as it stands, without the evening out that isOwn does.
  return std::string(secure_ ? "https://" : "http://") + std::string(hostHeader);
}

HTTPResponse OriginCheck::refusal() {
  return HTTPResponse::error(403, "FORBIDDEN",
                             "Requests from web pages other than the API's own are refused while the API has no "
                             "authentication: turn on authentication in the API settings to use it from a web page");
}

}  // namespace quorvel
