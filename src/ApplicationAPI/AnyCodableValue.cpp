/*
 * Copies parsed JSON into a tree of typed values and builds JSON from that tree again. Both
 * directions recurse, one call for each level of nesting. Object members are kept in a sorted map,
 * so they come back in key order whatever the order they were read in.
 */
#include "ApplicationAPI/AnyCodableValue.h"

// g++ 12 reports the variant inside tl::expected as maybe uninitialised when it is moved; it is not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <limits>

namespace quorvel {

tl::expected<AnyCodableValue, std::string> AnyCodableValue::read(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::null:
      return AnyCodableValue(nullptr);
    case nlohmann::json::value_t::boolean:
      return AnyCodableValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return AnyCodableValue(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      const auto u = json.get<std::uint64_t>();
      // The parser stores numbers without a minus sign as unsigned, so 5 becomes an int64 here.
      // 9223372036854775808 is one too large and becomes a double, which may round larger numbers.
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return AnyCodableValue(static_cast<std::int64_t>(u));
      }
      return AnyCodableValue(static_cast<double>(u));
    }
    case nlohmann::json::value_t::number_float:
      return AnyCodableValue(json.get<double>());
    case nlohmann::json::value_t::string:
      return AnyCodableValue(json.get<std::string>());
    case nlohmann::json::value_t::array: {
      Array items;
      for (const auto& element : json) {
        auto item = read(element);
        // The first element that fails ends the whole read; the items gathered so far are dropped.
        if (!item) return item;
        items.push_back(std::move(*item));
      }
      return AnyCodableValue(std::move(items));
    }
    case nlohmann::json::value_t::object: {
      Object members;
      for (const auto& [key, element] : json.items()) {
        auto item = read(element);
        if (!item) return item;
        members.emplace(key, std::move(*item));
      }
      return AnyCodableValue(std::move(members));
    }
    default:
      // Reached by nlohmann's binary and discarded values, which have no form in Storage.
      return tl::make_unexpected(std::string("Unsupported JSON value"));
  }
}

nlohmann::ordered_json AnyCodableValue::toJSON() const {
  return std::visit(
      [](const auto& v) -> nlohmann::ordered_json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Array>) {
          // Starting from array() makes an empty list come out as [] and not null.
          auto out = nlohmann::ordered_json::array();
          for (const auto& item : v) out.push_back(item.toJSON());
          return out;
        } else if constexpr (std::is_same_v<T, Object>) {
          auto out = nlohmann::ordered_json::object();
          for (const auto& [key, item] : v) out[key] = item.toJSON();
          return out;
        } else {
          return nlohmann::ordered_json(v);
        }
      },
      value_);
}

}  // namespace quorvel
