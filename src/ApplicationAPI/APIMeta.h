#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// The "meta" object of every envelope; absent members are left out, never written as null.
struct APIMeta {
  std::string timestamp;
  std::optional<std::string> requestId;
  std::optional<std::int64_t> totalCount;
  std::optional<bool> hasMore;

  bool operator==(const APIMeta&) const = default;
};

void to_json(nlohmann::ordered_json& j, const APIMeta& meta);
void from_json(const nlohmann::json& j, APIMeta& meta);

}  // namespace quorvel
