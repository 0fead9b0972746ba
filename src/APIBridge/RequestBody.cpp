/*
 * Reads typed values out of a JSON request body. Each typed reader finds its key through one
 * shared lookup, checks the JSON type, then returns a copy of the value or records an error and
 * returns none. None therefore stands for both an absent and a mistyped field, and only error()
 * tells them apart. A caller can read all its fields in a row and check error() once before acting
 * on them.
 */
#include "APIBridge/RequestBody.h"

#include <cmath>
#include <limits>

namespace quorvel {

// Keeps a reference, not a copy, so the body must outlive this object. A null body counts as one
// without fields; an array or a scalar sets the error here, and later reads find nothing in it.
RequestBody::RequestBody(const APIRecord& body) : body_(body) {
  if (!body_.is_object() && !body_.is_null()) error_ = APIError::badRequest("Request body must be a JSON object");
}

const APIRecord* RequestBody::field(const char* key) const {
  if (!body_.is_object()) return nullptr;
  const auto found = body_.find(key);
  if (found == body_.end() || found->is_null()) return nullptr;
  return &*found;
}

bool RequestBody::has(const char* key) const { return field(key) != nullptr; }

// Looks the key up itself, because field() reports a null value and a missing key alike.
bool RequestBody::isNull(const char* key) const {
  if (!body_.is_object()) return false;
  const auto found = body_.find(key);
  return found != body_.end() && found->is_null();
}

// The first error stays: if "a" and then "b" have the wrong type, the message names "a".
void RequestBody::fail(const char* key, const char* kind) {
  if (!error_) error_ = APIError::badRequest(std::string("'") + key + "' must be " + kind);
}

std::optional<std::string> RequestBody::string(const char* key) {
  const auto* value = field(key);
  if (!value) return std::nullopt;
  if (!value->is_string()) {
    fail(key, "a string");
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<bool> RequestBody::boolean(const char* key) {
  const auto* value = field(key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) {
    fail(key, "a boolean");
    return std::nullopt;
  }
  return value->get<bool>();
}

std::optional<std::int64_t> RequestBody::integer(const char* key) {
  const auto* value = field(key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) {
    // An unsigned value above the signed maximum, such as 9223372036854775808, would turn negative
    // in the conversion below.
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
      fail(key, "an integer");
      return std::nullopt;
    }
    return value->get<std::int64_t>();
  }
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // The bound lies just under 2^53, so each whole double in range is exact and the cast cannot
    // overflow: 5.0 gives 5, while 1e16 is refused although it is whole.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15) return std::int64_t(d);
  }
  fail(key, "an integer");
  return std::nullopt;
}

std::optional<double> RequestBody::number(const char* key) {
  const auto* value = field(key);
  if (!value) return std::nullopt;
  if (!value->is_number()) {
    fail(key, "a number");
    return std::nullopt;
  }
  return value->get<double>();
}

std::optional<std::vector<std::string>> RequestBody::strings(const char* key) {
  const auto* value = field(key);
  if (!value) return std::nullopt;
  if (!value->is_array()) {
    fail(key, "an array of strings");
    return std::nullopt;
  }
  std::vector<std::string> list;
  // One wrong element refuses the whole list, while an empty array gives an empty list rather than
  // none.
  for (const auto& element : *value) {
    if (!element.is_string()) {
      fail(key, "an array of strings");
      return std::nullopt;
    }
    list.push_back(element.get<std::string>());
  }
  return list;
}

std::optional<std::map<std::string, std::string>> RequestBody::stringMap(const char* key) {
  const auto* value = field(key);
  if (!value) return std::nullopt;
  if (!value->is_object()) {
    fail(key, "an object of strings");
    return std::nullopt;
  }
  std::map<std::string, std::string> map;
  for (auto it = value->begin(); it != value->end(); ++it) {
    if (!it.value().is_string()) {
      fail(key, "an object of strings");
      return std::nullopt;
    }
    map[it.key()] = it.value().get<std::string>();
  }
  return map;
}

std::optional<APIRecord> RequestBody::object(const char* key) {
  const auto* value = field(key);
  if (!value) return std::nullopt;
  if (!value->is_object()) {
    fail(key, "an object");
    return std::nullopt;
  }
  return *value;
}

std::optional<std::vector<APIRecord>> RequestBody::objects(const char* key) {
  const auto* value = field(key);
  if (!value) return std::nullopt;
  if (!value->is_array()) {
    fail(key, "an array of objects");
    return std::nullopt;
  }
  std::vector<APIRecord> list;
  for (const auto& element : *value) {
    if (!element.is_object()) {
      fail(key, "an array of objects");
      return std::nullopt;
    }
    list.push_back(element);
  }
  return list;
}

}  // namespace quorvel
