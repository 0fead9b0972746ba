#pragma once

#include <vector>
#include <QString>

#include <cstdint>
#include <variant>

namespace quorvel {

// Accepts one incoming argument at the filter's position.
struct OSCArgumentFilter {
  struct Any {
    friend bool operator==(Any, Any) { return true; }
  };
  struct Int32Range {
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    friend bool operator==(const Int32Range&, const Int32Range&) = default;
  };
  struct Float32Range {
    float lower = 0;
    float upper = 0;
    friend bool operator==(const Float32Range&, const Float32Range&) = default;
  };
  // Alternatives in case order: any, int32, float32, string, bool.
  using Value = std::variant<Any, Int32Range, Float32Range, QString, bool>;

  Value value;

  friend bool operator==(const OSCArgumentFilter&, const OSCArgumentFilter&) = default;
};

// The OSC part of an automation trigger.
struct OSCTrigger {
  QString addressPattern;
  std::vector<OSCArgumentFilter> argumentFilters;

  friend bool operator==(const OSCTrigger&, const OSCTrigger&) = default;
};

}  // namespace quorvel
