#include "Platform/Speech/DecoderConfiguration.h"

#include <algorithm>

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

// `base` with `changes`: an option it already has takes the new value, others are added.
DecoderConfiguration variantOf(const DecoderConfiguration& base, std::string name,
                               const std::vector<std::pair<std::string, std::string>>& changes) {
  auto options = base.options;
  for (const auto& change : changes) {
    const auto same = std::find_if(options.begin(), options.end(),
                                   [&](const auto& option) { return option.first == change.first; });
    if (same == options.end()) {
      options.push_back(change);
    } else {
      same->second = change.second;
    }
  }
  return DecoderConfiguration{std::move(name), std::move(options)};
}

}  // namespace

const DecoderConfiguration& DecoderConfiguration::libraryDefault() {
  static const DecoderConfiguration configuration{"library default", {}};
  return configuration;
}

// bench_speechrecognition (LibriVox clips, 20 ms buffers, a partial result four times
// a second): CPU per audio second about a third of the library default's, word error
// rate 33.8% against 31.0% (cards 33.3% against 38.1%). Up to 1500 active HMMs per frame
// keeps the words; 1000 loses 11 points. A 3-frame phone lookahead prunes as well as the
// default 5 for less work. Coarser Gaussian selection (-topn 2) or frame downsampling
// (-ds 2) save a little more time but lose 4 to 7 points. The decoder ends an utterance
// after 0.3 s without voice instead of its default 0.5 s: every final comes 0.2 s sooner.
// At most 5 words leave the search per frame, with tighter phone, word and last-phone
// beams: about a fifth less CPU than without them (two runs side by side: LibriVox RTF
// 0.086 and 0.075 against 0.109 and 0.108) with the same word error rate on all three sets; a
// language weight of 8 or more, or a phone beam of 1e-35, loses words.
const DecoderConfiguration& DecoderConfiguration::live() {
  static const DecoderConfiguration configuration = singlePass(
      "live", {{"-maxhmmpf", "1500"},
               {"-pl_window", "3"},
               {"-vad_postspeech", "30"},
               {"-maxwpf", "5"},
               {"-pbeam", "1e-40"},
               {"-wbeam", "1e-20"},
               {"-lponlybeam", "1e-20"}});
  return configuration;
}

const std::vector<DecoderConfiguration>& DecoderConfiguration::candidates() {
  static const std::vector<DecoderConfiguration> all = [] {
    const auto plWindow3 = singlePass("maxhmmpf 1500, pl_window 3", {{"-maxhmmpf", "1500"}, {"-pl_window", "3"}});
    const auto postspeech = variantOf(plWindow3, "pl_window 3, postspeech 0.3 s", {{"-vad_postspeech", "30"}});
    return std::vector<DecoderConfiguration>{
        libraryDefault(),
        singlePass("single pass", {}),
        singlePass("single pass, maxhmmpf 3000", {{"-maxhmmpf", "3000"}}),
        singlePass("single pass, maxhmmpf 2000", {{"-maxhmmpf", "2000"}}),
        singlePass("single pass, maxhmmpf 1500", {{"-maxhmmpf", "1500"}}),
        singlePass("single pass, maxhmmpf 1000", {{"-maxhmmpf", "1000"}}),
        singlePass("single pass, narrow beams", {{"-beam", "1e-45"}, {"-pbeam", "1e-45"}, {"-wbeam", "1e-25"}}),
        plWindow3,
        postspeech,
        variantOf(postspeech, "postspeech 0.3 s, maxwpf 5, pbeam", {{"-maxwpf", "5"}, {"-pbeam", "1e-40"}}),
        live(),
        variantOf(live(), "live, pbeam 1e-35", {{"-pbeam", "1e-35"}}),
        variantOf(live(), "live, lw 8", {{"-lw", "8"}}),
        singlePass("maxhmmpf 1500, pl_window 10", {{"-maxhmmpf", "1500"}, {"-pl_window", "10"}}),
        singlePass("maxhmmpf 1500, topn 2", {{"-maxhmmpf", "1500"}, {"-topn", "2"}}),
        singlePass("maxhmmpf 1500, ds 2", {{"-maxhmmpf", "1500"}, {"-ds", "2"}}),
        singlePass("maxhmmpf 1500, maxwpf 10", {{"-maxhmmpf", "1500"}, {"-maxwpf", "10"}}),
    };
  }();
  return all;
}

}  // namespace quorvel
