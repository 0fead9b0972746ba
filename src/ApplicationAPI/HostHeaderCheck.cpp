/*
 * Decides whether a request's Host header means this machine. accepts checks how many Host values
 * came in and hands a single one to acceptsHost, which tries a bracketed IPv6 address, then a
 * dotted IPv4 address, then the names given at construction.
 */
#include "ApplicationAPI/HostHeaderCheck.h"

#include "ApplicationAPI/APITextRules.h"

#include <boost/asio/ip/address.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace quorvel {

namespace {

namespace asio = boost::asio;

std::string_view trimmedHostValue(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

HostHeaderCheck::HostHeaderCheck(std::vector<std::string> ownNames) : ownNames_(std::move(ownNames)) {}

HostHeaderCheck HostHeaderCheck::forThisMachine() {
  std::vector<std::string> names{"localhost"};
  std::array<char, 256> buffer{};
  // The last byte of the zeroed buffer is held back, so the name stays terminated even if it is
  // cut short. If the call fails or the name is empty, "localhost" is the only own name.
  if (gethostname(buffer.data(), buffer.size() - 1) == 0 && buffer[0] != '\0') {
    const std::string host(buffer.data());
    names.push_back(host);
    // The mDNS name is built from the first label.
    names.push_back(host.substr(0, host.find('.')) + ".local");
  }
  return HostHeaderCheck(std::move(names));
}

bool HostHeaderCheck::acceptsHost(std::string_view value) const {
  value = trimmedHostValue(value);
  if (value.starts_with('[')) {
    const auto close = value.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view rest = value.substr(close + 1);
    // Only a port may follow the bracket: "[::1]:8080" leaves ":8080", while "[::1]x" is refused.
    if (!rest.empty() && !(rest.front() == ':' && APITextRules::isPortText(rest.substr(1)))) return false;
    boost::system::error_code ec;
    asio::ip::make_address_v6(std::string(value.substr(1, close - 1)), ec);
    return !ec;
  }
  std::string_view name = value;
  // Splits at the first colon, so an unbracketed "::1" is refused: its name part is empty.
  if (const auto colon = value.find(':'); colon != std::string_view::npos) {
    if (!APITextRules::isPortText(value.substr(colon + 1))) return false;
    name = value.substr(0, colon);
  }
  if (name.empty()) return false;
  // Dotted quads only: shortened forms such as "127.1" are names to a browser, not addresses.
  boost::system::error_code ec;
  asio::ip::make_address_v4(std::string(name), ec);
  if (!ec) return true;
  // One trailing dot marks a fully qualified name, so "localhost." matches "localhost".
  if (name.ends_with('.')) name.remove_suffix(1);
  return std::any_of(ownNames_.begin(), ownNames_.end(),
                     [name](const std::string& own) { return APITextRules::equalsIgnoringCase(name, own); });
}

bool HostHeaderCheck::accepts(const std::vector<std::string>& hostValues, bool http10) const {
  if (hostValues.empty()) return http10;
  // Two Host values are refused even if both would pass alone.
  return hostValues.size() == 1 && acceptsHost(hostValues.front());
}

HTTPResponse HostHeaderCheck::refusal() {
  return HTTPResponse::error(403, "FORBIDDEN",
                             "Host not allowed: address this server by an IP address, localhost or this "
                             "computer's own name");
}

}  // namespace quorvel
