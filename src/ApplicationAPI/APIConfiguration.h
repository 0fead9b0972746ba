#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// What one run of the local API server listens on and checks. Made per start.
struct APIConfiguration {
  static constexpr int kDefaultPort = 24480;

  int port = kDefaultPort;
  // Loopback unless the caller asks for more; "0.0.0.0" is every IPv4 interface.
  std::string host = "127.0.0.1";
  // Absent: no request and no WebSocket upgrade needs a key.
  std::optional<std::string> apiKey{};
  bool tlsEnabled = false;
  // PKCS#12 archive bytes and its passphrase; TLS is used only when both are present.
  std::optional<std::string> tlsIdentity;
  std::optional<std::string> tlsPassphrase;
  // "*" allows any origin.
  std::vector<std::string> corsAllowedOrigins;

  // Bounds on what a client may send.
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxBodyBytes = 4 * 1024 * 1024;
  std::size_t maxWebSocketMessageBytes = 16 * 1024;
  // Open connections of every kind served at once; a further one is refused with 503 and
  // closed. The server also keeps to half of the process's descriptor limit.
  std::size_t maxConnections = 512;
  // Open connections from one remote address (loopback included), well below the cap so that
  // one client holding all of its own still leaves room for others; a further one gets 503.
  std::size_t maxConnectionsPerAddress = 64;
  // Open event streams and WebSockets from one address, counted apart from the bound above: a
  // dashboard holding many leaves that address's requests served. Past it a further stream gets 503.
  std::size_t maxStreamsPerAddress = 256;
  // A connection that brings no complete request in this time (idle or trickling) is closed.
  std::chrono::milliseconds requestReadTimeout = std::chrono::seconds(60);
  // A request's headers must be complete this long after the connection was accepted (for its
  // first request) or after the first byte of a later one; trickling bytes does not extend it.
  std::chrono::milliseconds requestHeaderTimeout = std::chrono::seconds(5);

  // The API description served at /api/v1/openapi.yaml; none answers 500.
  std::optional<std::string> openAPISpecPath;

  // The stored port setting as the server uses it: below 1 means the default.
  static int portFromSetting(int stored) { return stored < 1 ? kDefaultPort : stored; }

  // The application's configuration: the port setting, the key when authentication is on,
  // every origin allowed (no credentials are ever allowed with it), plain HTTP on every IPv4
  // interface, so that other machines on the local network can use it.
  static APIConfiguration forApplication(int storedPort, std::optional<std::string> keyWhenAuthEnabled) {
    APIConfiguration c;
    c.port = portFromSetting(storedPort);
    c.apiKey = std::move(keyWhenAuthEnabled);
    c.host = "0.0.0.0";
    c.corsAllowedOrigins = {"*"};
    return c;
  }
};

}  // namespace quorvel
