/*
 * Runs a table of metadata maps through HelperKeys::matches and expects a match only when the
 * named header occurs exactly once and its value equals a non-empty key byte for byte. One loop
 * checks the rows, which share a header but carry their own key.
 */
#include "SpeechRecognition/HelperKeys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace quorvel;

// The helper's and the client's one check of the other side's key, on metadata shaped like
// gRPC's (a multimap of names to values).
TEST(HelperKeys, MatchesOnlyTheKeyShownOnceUnderItsHeader) {
  using Metadata = std::multimap<std::string, std::string>;
  const std::string key = "0123456789abcdef";
  const std::string header = HelperKeys::kClientHeader;
  struct Case {
    const char* what;
    Metadata metadata;
    // Kept per row so that an empty key can be tried: an empty value under the header equals it,
    // yet must still be refused.
    std::string key;
    bool matches;
  };
  const Case cases[] = {
      {"header absent", {{"other", key}}, key, false},
      {"key under another header", {{HelperKeys::kHelperHeader, key}}, key, false},
      {"wrong value", {{header, "0123456789abcdeF"}}, key, false},
      {"prefix of the key", {{header, key.substr(0, key.size() - 1)}}, key, false},
      {"empty value", {{header, ""}}, key, false},
      {"key plus an extra byte", {{header, key + "0"}}, key, false},
      {"key plus a NUL byte", {{header, key + std::string(1, '\0')}}, key, false},
      {"empty key", {{header, ""}}, "", false},
      {"empty key, header absent", {}, "", false},
      {"right key", {{"other", "x"}, {header, key}}, key, true},
      {"header present twice, both right", {{header, key}, {header, key}}, key, false},
      {"header present twice, one wrong", {{header, "x"}, {header, key}}, key, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HelperKeys::matches(c.metadata, header, c.key), c.matches) << c.what;
  }
}
