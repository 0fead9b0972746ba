/*
 * Looks up members of one JSON object and converts them to C++ values, throwing at the first one
 * that does not fit. A getter first settles absence and null through present or required, then
 * checks the JSON type, and only then converts. The key path is built along the way, so that the
 * message points at the exact member or list element.
 */
#include "ApplicationAPI/APIBodyReader.h"

#include <cmath>
#include <limits>

namespace quorvel {

namespace {

// The three number kinds share one name because JSON itself has a single number type.
std::string typeName(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "a number";
    default: return "an unsupported value";
  }
}

// Being noreturn, it lets intValue end with this call and no return statement.
[[noreturn]] void typeMismatch(const std::string& path, const char* expected, const nlohmann::json& value) {
  throw APIBodyError("Type mismatch at '" + path + "': expected " + expected + " but found " + typeName(value) +
                     ".");
}

}  // namespace

// Only a reference to the object is kept, so the JSON document must outlive the reader. Null is
// tested first, since it would otherwise be reported as a type mismatch.
APIBodyReader::APIBodyReader(const nlohmann::json& object, std::string where)
    : object_(object), where_(std::move(where)) {
  if (object_.is_null()) throw APIBodyError("Value not found: expected an object" + (where_.empty() ? std::string() : " at '" + where_ + "'") + " but found null.");
  if (!object_.is_object()) typeMismatch(where_.empty() ? "(top level)" : where_, "an object", object_);
}

// Within "actions[2]" the key "name" gives "actions[2].name"; at the top level it stays "name".
std::string APIBodyReader::pathOf(const char* key) const {
  return where_.empty() ? std::string(key) : where_ + "." + key;
}

// Absent and null both come back as nullptr; otherwise the pointer leads into the document, not to
// a copy.
const nlohmann::json* APIBodyReader::present(const char* key) const {
  const auto found = object_.find(key);
  if (found == object_.end() || found->is_null()) return nullptr;
  return &*found;
}

const nlohmann::json& APIBodyReader::required(const char* key) const {
  const auto found = object_.find(key);
  if (found == object_.end()) throw APIBodyError("Key not found: '" + pathOf(key) + "' is required.");
  if (found->is_null()) throw APIBodyError("Value not found: '" + pathOf(key) + "' must not be null.");
  return *found;
}

std::string APIBodyReader::stringValue(const nlohmann::json& value, const std::string& path) const {
  if (!value.is_string()) typeMismatch(path, "a string", value);
  return value.get<std::string>();
}

std::int64_t APIBodyReader::intValue(const nlohmann::json& value, const std::string& path) const {
  // This test must come before is_number_integer, which is also true for unsigned values:
  // 9223372036854775808 would then wrap to a negative number instead of being refused.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw APIBodyError("Data corrupted at '" + path + "': the number does not fit a 64-bit integer.");
    }
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    // "3.0" is the whole number 3 as many JSON writers print it.
    const double d = value.get<double>();
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // The upper bound is strict because 2^63 is one past the largest 64-bit integer, while -2^63
    // still fits; casting a double outside that range is undefined. 3.5 fails the trunc
    // comparison.
    if (std::isfinite(d) && d == std::trunc(d) && d >= -kLimit && d < kLimit) return static_cast<std::int64_t>(d);
    throw APIBodyError("Data corrupted at '" + path + "': expected a whole number.");
  }
  typeMismatch(path, "an integer", value);
}

std::vector<std::string> APIBodyReader::stringList(const nlohmann::json& value, const std::string& path) const {
  if (!value.is_array()) typeMismatch(path, "an array", value);
  std::vector<std::string> out;
  out.reserve(value.size());
  // A number as the second element of "tags" is reported at 'tags[1]'. Null elements are refused
  // too, and an empty array gives an empty list.
  for (std::size_t i = 0; i < value.size(); ++i) {
    out.push_back(stringValue(value[i], path + "[" + std::to_string(i) + "]"));
  }
  return out;
}

std::string APIBodyReader::requiredString(const char* key) const { return stringValue(required(key), pathOf(key)); }

std::optional<std::string> APIBodyReader::optionalString(const char* key) const {
  const auto* value = present(key);
  if (!value) return std::nullopt;
  return stringValue(*value, pathOf(key));
}

bool APIBodyReader::requiredBool(const char* key) const {
  const auto& value = required(key);
  // 0, 1 and "true" are refused.
  if (!value.is_boolean()) typeMismatch(pathOf(key), "a boolean", value);
  return value.get<bool>();
}

std::optional<bool> APIBodyReader::optionalBool(const char* key) const {
  const auto* value = present(key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) typeMismatch(pathOf(key), "a boolean", *value);
  return value->get<bool>();
}

std::int64_t APIBodyReader::requiredInt(const char* key) const { return intValue(required(key), pathOf(key)); }

std::optional<std::int64_t> APIBodyReader::optionalInt(const char* key) const {
  const auto* value = present(key);
  if (!value) return std::nullopt;
  return intValue(*value, pathOf(key));
}

// Whole numbers are accepted as well; beyond 2^53 they may be rounded in the double.
std::optional<double> APIBodyReader::optionalNumber(const char* key) const {
  const auto* value = present(key);
  if (!value) return std::nullopt;
  if (!value->is_number()) typeMismatch(pathOf(key), "a number", *value);
  return value->get<double>();
}

std::vector<std::string> APIBodyReader::requiredStringList(const char* key) const {
  return stringList(required(key), pathOf(key));
}

// An empty array gives an engaged, empty list, so callers can tell it from an absent member.
std::optional<std::vector<std::string>> APIBodyReader::optionalStringList(const char* key) const {
  const auto* value = present(key);
  if (!value) return std::nullopt;
  return stringList(*value, pathOf(key));
}

std::optional<std::map<std::string, std::string>> APIBodyReader::optionalStringMap(const char* key) const {
  const auto* value = present(key);
  if (!value) return std::nullopt;
  if (!value->is_object()) typeMismatch(pathOf(key), "an object", *value);
  std::map<std::string, std::string> out;
  // Null is tolerated for the whole map but not for a value inside it, which stringValue refuses.
  for (const auto& [name, text] : value->items()) {
    out[name] = stringValue(text, pathOf(key) + "." + name);
  }
  return out;
}

// The type is not checked here; building a nested APIBodyReader on the member refuses anything but
// an object.
const nlohmann::json* APIBodyReader::optionalMember(const char* key) const { return present(key); }

const nlohmann::json& APIBodyReader::requiredMember(const char* key) const { return required(key); }

}  // namespace quorvel
