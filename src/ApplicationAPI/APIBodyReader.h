#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel {

// Why a request body does not fit its record: the path of keys to the bad value and what is
// wrong with it.
class APIBodyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the members of one JSON object of a request body by the API's strict rules: keys
// match exactly, a required member must be present and not null, an optional member may be
// absent or null, and a present value must have the member's JSON type (no conversions).
// Unknown members are ignored. Every failure throws APIBodyError, caught by the body decoder
// on the same thread.
class APIBodyReader {
 public:
  // `where` names the object for messages ("" for the top level, "actions[2]" below).
  APIBodyReader(const nlohmann::json& object, std::string where = {});

  std::string requiredString(const char* key) const;
  std::optional<std::string> optionalString(const char* key) const;
  bool requiredBool(const char* key) const;
  std::optional<bool> optionalBool(const char* key) const;
  std::int64_t requiredInt(const char* key) const;
  std::optional<std::int64_t> optionalInt(const char* key) const;
  std::optional<double> optionalNumber(const char* key) const;
  std::vector<std::string> requiredStringList(const char* key) const;
  std::optional<std::vector<std::string>> optionalStringList(const char* key) const;
  std::optional<std::map<std::string, std::string>> optionalStringMap(const char* key) const;
  // The member as it stands (object or array) for a nested record; none when absent or null.
  const nlohmann::json* optionalMember(const char* key) const;
  const nlohmann::json& requiredMember(const char* key) const;

  std::string pathOf(const char* key) const;
  const std::string& where() const { return where_; }

 private:
  const nlohmann::json* present(const char* key) const;
  const nlohmann::json& required(const char* key) const;
  std::string stringValue(const nlohmann::json& value, const std::string& path) const;
  std::int64_t intValue(const nlohmann::json& value, const std::string& path) const;
  std::vector<std::string> stringList(const nlohmann::json& value, const std::string& path) const;

  const nlohmann::json& object_;
  std::string where_;
};

}  // namespace quorvel
