#pragma once

#include <optional>
#include <string>

namespace quorvel {

// Removes the passwords (machine, channel and group) from an exported configuration document
// (Base64 of its JSON form) before it is handed to a caller the server did not authenticate.
struct APIExportRedaction {
  // Told to the caller beside such an export (its "note"), so that an import of it is not
  // mistaken for a full copy. The import ignores the member.
  static constexpr const char* kNote =
      "Passwords are left out of this export because authentication is off: the machine's sharing "
      "password and the passwords of channels and groups. A configuration imported from it has "
      "none; turn on authentication to export them.";

  // The document without any password member, as Base64 again; none when it cannot be read.
  static std::optional<std::string> withoutSecrets(const std::string& base64Document);
};

}  // namespace quorvel
