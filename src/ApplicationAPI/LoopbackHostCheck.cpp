/*
 * Decides from the text alone, with no name lookup, whether a Host header names this machine's
 * loopback interface. accepts first settles how many Host values there are, then isLoopbackHost
 * splits the single value into name and port and compares the name with "localhost" or parses it
 * as a numeric address. Whatever fails to parse is refused.
 */
#include "ApplicationAPI/LoopbackHostCheck.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>

namespace quorvel {

namespace {

namespace asio = boost::asio;

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The limit of five digits comes before stoul, so the conversion cannot overflow: "65535" passes,
// "65536" and an empty port do not.
bool isPort(std::string_view s) {
  if (s.empty() || s.size() > 5) return false;
  if (!std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
  return std::stoul(std::string(s)) <= 65535;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool isLoopbackAddress(const asio::ip::address& address) {
  if (address.is_loopback()) return true;
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).is_loopback();
  }
  return false;
}

}  // namespace

bool LoopbackHostCheck::appliesTo(std::string_view bindHost) {
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(std::string(bindHost), ec);
  return !ec && isLoopbackAddress(address);
}

bool LoopbackHostCheck::isLoopbackHost(std::string_view value) {
  value = trimmed(value);
  std::string_view name;
  if (value.starts_with('[')) {
    const auto close = value.find(']');
    if (close == std::string_view::npos) return false;
    // For "[::1]:8080" the bracket closes at index 4, which leaves ":8080" here and "::1" as the
    // address. Anything but a port after the bracket is refused.
    const std::string_view rest = value.substr(close + 1);
    if (!rest.empty() && !(rest.front() == ':' && isPort(rest.substr(1)))) return false;
    boost::system::error_code ec;
    const auto address = asio::ip::make_address_v6(std::string(value.substr(1, close - 1)), ec);
    return !ec && isLoopbackAddress(asio::ip::address(address));
  }
  // An IPv6 address without brackets fails here: "::1" splits at its first colon, and ":1" is no
  // port.
  if (const auto colon = value.find(':'); colon != std::string_view::npos) {
    if (!isPort(value.substr(colon + 1))) return false;
    name = value.substr(0, colon);
  } else {
    name = value;
  }
  if (equalsIgnoringCase(name, "localhost") || equalsIgnoringCase(name, "localhost.")) return true;
  boost::system::error_code ec;
  const auto address = asio::ip::make_address_v4(std::string(name), ec);
  return !ec && address.is_loopback();
}

bool LoopbackHostCheck::accepts(const std::vector<std::string>& hostValues, bool http10) {
  // Two Host values are refused even when both name loopback, since it would be unclear which one
  // counts.
  if (hostValues.empty()) return http10;
  return hostValues.size() == 1 && isLoopbackHost(hostValues.front());
}

HTTPResponse LoopbackHostCheck::refusal() {
  return HTTPResponse::error(
      403, "FORBIDDEN",
      "Host not allowed: this server answers only requests addressed to localhost, 127.0.0.1 or [::1]");
}

}  // namespace quorvel
