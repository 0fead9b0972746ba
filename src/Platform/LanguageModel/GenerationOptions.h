#pragma once

#include <optional>

namespace quorvel {

// How one response is generated. Sampling is always left to the model's default.
struct GenerationOptions {
  std::optional<double> temperature;
  std::optional<int> maximumResponseTokens;

  bool operator==(const GenerationOptions&) const = default;
};

}  // namespace quorvel
