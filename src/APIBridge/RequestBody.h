#pragma once

#include "ApplicationAPI/APIDataSource.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Typed reads of a request body. A field that is absent or null reads as none; a field of
// the wrong type reads as none and records the first error, so the caller can refuse the
// whole request before it changes anything.
class RequestBody {
 public:
  explicit RequestBody(const APIRecord& body);

  std::optional<std::string> string(const char* key);
  std::optional<bool> boolean(const char* key);
  // Whole numbers only (5.0 counts, 5.5 does not).
  std::optional<std::int64_t> integer(const char* key);
  std::optional<double> number(const char* key);
  std::optional<std::vector<std::string>> strings(const char* key);
  std::optional<std::map<std::string, std::string>> stringMap(const char* key);
  // A nested object, or an array of objects.
  std::optional<APIRecord> object(const char* key);
  std::optional<std::vector<APIRecord>> objects(const char* key);

  bool has(const char* key) const;
  // Present with the value null (asks to remove what the field holds).
  bool isNull(const char* key) const;
  const std::optional<APIError>& error() const { return error_; }

 private:
  const APIRecord* field(const char* key) const;
  void fail(const char* key, const char* kind);

  const APIRecord& body_;
  std::optional<APIError> error_;
};

}  // namespace quorvel
