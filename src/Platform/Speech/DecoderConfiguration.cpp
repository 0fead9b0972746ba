#include "Platform/Speech/DecoderConfiguration.h"

namespace quorvel {

namespace {

// One pass over the lexicon tree, no lattice passes: the second (flat) pass and
// the best-path search re-decode every utterance at its end, which doubles the
// work and delays the final result, and on our recordings did not lower the error.
DecoderConfiguration singlePass(std::string name, std::vector<std::pair<std::string, std::string>> more) {
  std::vector<std::pair<std::string, std::string>> options{{"-fwdflat", "no"}, {"-bestpath", "no"}};
  options.insert(options.end(), more.begin(), more.end());
  return DecoderConfiguration{std::move(name), std::move(options)};
}

}  // namespace

const DecoderConfiguration& DecoderConfiguration::libraryDefault() {
  static const DecoderConfiguration configuration{"library default", {}};
  return configuration;
}

// bench_speechrecognition, LibriVox clips, 20 ms buffers, partial results four
// times a second: CPU per audio second about 45% of the library default's, word
// error rate within 3 points of it. At most 1500 active HMMs per frame is where
// the search stops paying for itself; tighter limits, coarser Gaussian selection
// (-topn) or frame downsampling (-ds) lose more words than they save time.
const DecoderConfiguration& DecoderConfiguration::live() {
  static const DecoderConfiguration configuration = singlePass("live", {{"-maxhmmpf", "1500"}});
  return configuration;
}

const std::vector<DecoderConfiguration>& DecoderConfiguration::candidates() {
  static const std::vector<DecoderConfiguration> all{
      libraryDefault(),
      singlePass("single pass", {}),
      singlePass("single pass, maxhmmpf 3000", {{"-maxhmmpf", "3000"}}),
      singlePass("single pass, maxhmmpf 2000", {{"-maxhmmpf", "2000"}}),
      live(),
      singlePass("single pass, maxhmmpf 1000", {{"-maxhmmpf", "1000"}}),
      singlePass("single pass, narrow beams", {{"-beam", "1e-45"}, {"-pbeam", "1e-45"}, {"-wbeam", "1e-25"}}),
      singlePass("maxhmmpf 1500, pl_window 3", {{"-maxhmmpf", "1500"}, {"-pl_window", "3"}}),
      singlePass("maxhmmpf 1500, pl_window 10", {{"-maxhmmpf", "1500"}, {"-pl_window", "10"}}),
      singlePass("maxhmmpf 1500, topn 2", {{"-maxhmmpf", "1500"}, {"-topn", "2"}}),
      singlePass("maxhmmpf 1500, ds 2", {{"-maxhmmpf", "1500"}, {"-ds", "2"}}),
      singlePass("maxhmmpf 1500, maxwpf 10", {{"-maxhmmpf", "1500"}, {"-maxwpf", "10"}}),
  };
  return all;
}

}  // namespace quorvel
