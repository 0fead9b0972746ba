#pragma once

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quorvel {

// A generic JSON value with integers kept apart from other numbers.
class AnyCodableValue {
 public:
  using Array = std::vector<AnyCodableValue>;
  using Object = std::map<std::string, AnyCodableValue>;
  using Storage = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object>;

  AnyCodableValue() : value_(nullptr) {}
  explicit AnyCodableValue(Storage value) : value_(std::move(value)) {}

  // Fails with "Unsupported JSON value" for a number that fits neither form.
  static tl::expected<AnyCodableValue, std::string> read(const nlohmann::json& json);
  nlohmann::ordered_json toJSON() const;

  const Storage& value() const { return value_; }
  bool operator==(const AnyCodableValue&) const = default;

 private:
  Storage value_;
};

}  // namespace quorvel
