#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The two secrets a speech helper is started with. Its port is only chosen, not owned: another
// program, or another copy of this application, may hold it. The client shows `client` on each
// call and the helper answers with `helper`, so a helper serves only the process that started it
// and that process takes speech only from its own helper. Passed in the environment, which only
// the same user can read, never on the command line.
struct HelperKeys {
  std::string client;
  std::string helper;

  static constexpr const char* kClientVariable = "QUORVEL_HELPER_CLIENT_KEY";
  static constexpr const char* kHelperVariable = "QUORVEL_HELPER_KEY";
  static constexpr const char* kClientHeader = "quorvel-client-key";
  static constexpr const char* kHelperHeader = "quorvel-helper-key";

  // Fresh keys from the system's random source.
  static HelperKeys generate();
  // The keys this process was started with, removed from its environment so that nothing it
  // starts inherits them; none when it was started without (run by hand).
  static std::optional<HelperKeys> takeFromEnvironment();
  // "NAME=value" entries to add to a helper's environment.
  std::vector<std::string> environment() const;
};

}  // namespace quorvel
