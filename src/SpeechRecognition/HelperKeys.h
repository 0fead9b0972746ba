#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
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

  // Whether call metadata (a multimap of names to values with data() and size(), gRPC's
  // included: this module neither links nor includes gRPC) holds `header` exactly once with
  // `key` as its value. An empty key never matches. The value is compared without stopping at
  // the first differing byte, so the time taken says nothing about how much of a guess was right.
  template <class Metadata>
  static bool matches(const Metadata& metadata, std::string_view header, std::string_view key) {
    const auto [first, last] = metadata.equal_range(typename Metadata::key_type(header.data(), header.size()));
    if (key.empty() || first == last || std::next(first) != last) return false;
    return sameKey(std::string_view(first->second.data(), first->second.size()), key);
  }

 private:
  static bool sameKey(std::string_view shown, std::string_view key) {
    if (shown.size() != key.size()) return false;
    // volatile: the compiler may not turn the loop back into one that stops early.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
      difference = difference | static_cast<unsigned char>(shown[i] ^ key[i]);
    }
    return difference == 0;
  }
};

}  // namespace quorvel
