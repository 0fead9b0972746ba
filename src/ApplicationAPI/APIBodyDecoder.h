#pragma once

#include "ApplicationAPI/APIBodyReader.h"
#include "ApplicationAPI/APIRequestBodies.h"
#include "ApplicationAPI/HTTPResponse.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>

namespace quorvel {

// Turns a request body into its record, or into the 400 answer that refuses it: no body,
// JSON that does not fit the record ("Invalid JSON: ..."), or a record the route refuses.
struct APIBodyDecoder {
  static HTTPResponse badRequest(const std::string& message) {
    return HTTPResponse::error(400, "BAD_REQUEST", message);
  }

  // The record as read, before the route's checks.
  template <typename T>
  static tl::expected<T, HTTPResponse> read(const std::optional<std::string>& body) {
    if (!body || body->empty()) return tl::make_unexpected(badRequest("Request body is required"));
    std::string description;
    auto json = parse(*body, &description);
    if (!json) return tl::make_unexpected(badRequest("Invalid JSON: " + description));
    try {
      return json->template get<T>();
    } catch (const APIBodyError& e) {
      return tl::make_unexpected(badRequest(std::string("Invalid JSON: ") + e.what()));
    } catch (const nlohmann::json::exception& e) {
      return tl::make_unexpected(badRequest("Invalid JSON: " + plainMessage(e)));
    }
  }

  // The record, read and checked.
  template <typename T>
  static tl::expected<T, HTTPResponse> decode(const std::optional<std::string>& body) {
    auto record = read<T>(body);
    if (!record) return record;
    if (auto refusal = problem(*record)) return tl::make_unexpected(badRequest(*refusal));
    return record;
  }

  static std::optional<nlohmann::json> parse(const std::string& text, std::string* description);
  // The JSON library's message without its "[json.exception...]" tag.
  static std::string plainMessage(const nlohmann::json::exception& e);
};

}  // namespace quorvel
