#pragma once

#include <boost/asio/ssl/context.hpp>
#include <tl/expected.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// A self-signed identity for the local API's TLS, made with the system's openssl tool,
// and the TLS server context made from such an identity.
struct TLSUtility {
  struct Identity {
    std::string pkcs12;       // archive bytes
    std::string fingerprint;  // SHA-256, colon-separated hexadecimal
  };

  static constexpr const char* kOpenSSLPath = "/usr/bin/openssl";

  // Runs the tool three times in a private temporary folder, which is removed afterwards.
  // The passphrase reaches the tool on its standard input, never on its command line.
  static std::optional<Identity> generateSelfSignedIdentity(const std::string& passphrase,
                                                            const std::string& openSSLPath = kOpenSSLPath);

  // Fails with the TLS library's description (wrong passphrase, damaged archive, ...).
  static tl::expected<std::shared_ptr<boost::asio::ssl::context>, std::string> makeServerContext(
      const std::string& pkcs12, const std::string& passphrase);

  // Runs `arguments[0]` with the rest as its arguments (no shell), output discarded;
  // `input` is written to its standard input. The exit status, or -1 when it cannot run.
  static int runOpenSSL(const std::vector<std::string>& arguments, const std::string& input = {});
};

}  // namespace quorvel
