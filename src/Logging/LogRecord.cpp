/*
 * Writes a log record as a single JSON line and reads it back. Both directions use the same six
 * keys, so a key renamed in one must be renamed in the other, and older files would then no longer
 * read.
 */
#include "Logging/LogRecord.h"

#include <nlohmann/json.hpp>

namespace quorvel {

std::string LogRecord::toJsonLine() const {
  nlohmann::ordered_json json{{"time", timeMs},         {"pid", processId}, {"subsystem", subsystem},
                              {"category", category},   {"level", level},   {"message", message}};
  // An indent of -1 keeps everything on one line; line feeds inside texts are escaped by JSON.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<LogRecord> LogRecord::fromJsonLine(std::string_view line) {
  // Broken input gives a discarded value instead of an exception, and that is not an object.
  const auto json = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  // Presence is tested first because indexing a const object with an absent key is undefined.
  auto integer = [&](const char* key) { return json.contains(key) && json[key].is_number_integer(); };
  auto text = [&](const char* key) { return json.contains(key) && json[key].is_string(); };
  if (!integer("time") || !integer("pid") || !integer("level") || !text("subsystem") ||
      !text("category") || !text("message"))
    return std::nullopt;
  LogRecord record;
  record.timeMs = json["time"].get<std::int64_t>();
  record.processId = json["pid"].get<std::int64_t>();
  record.level = json["level"].get<int>();
  record.subsystem = json["subsystem"].get<std::string>();
  record.category = json["category"].get<std::string>();
  record.message = json["message"].get<std::string>();
  return record;
}

}  // namespace quorvel
