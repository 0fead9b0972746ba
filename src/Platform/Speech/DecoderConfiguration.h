#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// A named set of PocketSphinx search options, given to the decoder on top of the
// model paths. Every recogniser of both engines decodes with `live()`; the others
// exist so bench_speechrecognition can print the table `live()` was chosen from.
struct DecoderConfiguration {
  std::string name;
  std::vector<std::pair<std::string, std::string>> options;  // {"-fwdflat", "no"}, ...

  // The library's own settings: three passes, no search limits.
  static const DecoderConfiguration& libraryDefault();

  // What the recognisers use: the fastest measured configuration whose word error
  // rate on the LibriVox clips stays within 3 points of the library default's.
  static const DecoderConfiguration& live();

  // The candidates measured against each other, libraryDefault() first.
  static const std::vector<DecoderConfiguration>& candidates();

  bool operator==(const DecoderConfiguration&) const = default;
};

}  // namespace quorvel
