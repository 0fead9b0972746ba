#include "ApplicationAPI/OriginCheck.h"

#include "ApplicationAPI/APITextRules.h"
#include "NetworkUtility/NetworkInfo.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>

namespace quorvel {

namespace {

namespace asio = boost::asio;

std::optional<asio::ip::address> addressOf(std::string_view text) {
  boost::system::error_code ec;
  auto address = asio::ip::make_address(std::string(text.substr(0, text.find('%'))), ec);
  if (ec) return std::nullopt;
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::address(asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()));
  }
  return address;
}

}  // namespace

OriginCheck::OriginCheck(std::vector<std::string> ownNames, Addresses ownAddresses)
    : ownNames_(std::move(ownNames)), ownAddresses_(std::move(ownAddresses)) {}

OriginCheck OriginCheck::forThisMachine(std::vector<std::string> ownNames) {
  return OriginCheck(std::move(ownNames), [] {
    std::vector<std::string> addresses;
    for (const auto& entry : NetworkInfo::systemAddresses()) addresses.push_back(entry.address.toStdString());
    return addresses;
  });
}

bool OriginCheck::isOwn(std::string_view origin) const {
  std::string_view rest;
  if (origin.size() > 7 && APITextRules::equalsIgnoringCase(origin.substr(0, 7), "http://")) {
    rest = origin.substr(7);
  } else if (origin.size() > 8 && APITextRules::equalsIgnoringCase(origin.substr(0, 8), "https://")) {
    rest = origin.substr(8);
  } else {
    return false;  // "null" (a file or a sandboxed frame), other schemes, no origin form at all
  }
  std::string_view host = rest;
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return false;
    host = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
    if (!rest.empty() && !(rest.front() == ':' && APITextRules::isPortText(rest.substr(1)))) return false;
    return !host.empty() && isOwnHost(host);
  }
  if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
    if (!APITextRules::isPortText(rest.substr(colon + 1))) return false;
    host = rest.substr(0, colon);
  }
  if (host.empty() || host.find_first_of("/?#@ ") != std::string_view::npos) return false;
  return isOwnHost(host);
}

bool OriginCheck::isOwnHost(std::string_view host) const {
  if (const auto address = addressOf(host)) {
    if (address->is_loopback()) return true;
    const auto own = ownAddresses_ ? ownAddresses_() : std::vector<std::string>{};
    return std::any_of(own.begin(), own.end(), [&](const std::string& text) { return addressOf(text) == address; });
  }
  if (host.ends_with('.')) host.remove_suffix(1);
  // Browsers resolve "localhost" and every name under it to loopback themselves.
  constexpr std::string_view kLocalhost = "localhost";
  if (APITextRules::equalsIgnoringCase(host, kLocalhost)) return true;
  if (host.size() > kLocalhost.size() + 1 &&
      APITextRules::equalsIgnoringCase(host.substr(host.size() - kLocalhost.size() - 1), ".localhost")) {
    return true;
  }
  return std::any_of(ownNames_.begin(), ownNames_.end(),
                     [host](const std::string& own) { return APITextRules::equalsIgnoringCase(host, own); });
}

HTTPResponse OriginCheck::refusal() {
  return HTTPResponse::error(403, "FORBIDDEN",
                             "Requests from web pages are refused while the API has no authentication: turn on "
                             "authentication in the API settings to use it from a web page");
}

}  // namespace quorvel
