#pragma once

#include <optional>
#include <string>

namespace quorvel {

// Removes the passwords (machine, channel and group) from an exported configuration document
// (Base64 of its JSON form) before it is handed to a caller the server did not authenticate.
struct APIExportRedaction {
  // The document without any password member, as Base64 again; none when it cannot be read.
  static std::optional<std::string> withoutSecrets(const std::string& base64Document);
};

}  // namespace quorvel
