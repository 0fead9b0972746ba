#pragma once

#include "ApplicationAPI/APIError.h"
#include "ApplicationAPI/HTTPHeaders.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// One answer of the local API. JSON answers are built only by the builders here, so every
// JSON body is {"data","meta"} or {"error":{"code","message"},"meta"}.
struct HTTPResponse {
  int status = 200;
  HTTPHeaders headers;
  std::optional<std::string> body;
  // Only the head made by sse(): the connection then stays open as an event stream.
  bool isStreamingResponse = false;

  static constexpr std::string_view kJSONContentType = "application/json; charset=utf-8";
  // Sent when an envelope cannot be encoded (exactly 72 bytes, no "meta").
  static constexpr std::string_view kEncodingFailureBody =
      R"({"error":{"code":"INTERNAL_ERROR","message":"Response encoding failed"}})";

  // {"data": data, "meta": {"timestamp"}}.
  // Taken by value: a record converted on the way in is moved into the envelope, not copied again.
  static HTTPResponse json(nlohmann::ordered_json data, int status = 200, HTTPHeaders headers = {});
  // Exactly `envelope` as the body.
  static HTTPResponse encodeJSON(const nlohmann::ordered_json& envelope, int status = 200, HTTPHeaders headers = {});
  static HTTPResponse error(int status, std::string_view code, std::string_view message);
  // The router's and the resources' shared answers.
  static HTTPResponse methodNotAllowed();
  static HTTPResponse resourceNotFound();
  static HTTPResponse notFound(std::string_view message);
  static HTTPResponse fromAPIError(const APIError& error);
  // The page of a paged list with "totalCount" and "hasMore" in its meta.
  static HTTPResponse paged(const nlohmann::ordered_json& items, std::int64_t offset, std::int64_t totalCount);
  // Head of a Server-Sent-Events stream.
  static HTTPResponse sse();

  // 503 with a hint to try again in a second.
  static HTTPResponse tooBusy(std::string_view message);

  // The whole answer as sent on a connection, with its length and a "Connection" header that
  // says whether the connection stays open after it: the one place that decides that header.
  std::string encodedForWire(bool keepAlive) const;
  // Only the status line and headers as they are, as an event stream starts.
  std::string encodedHead() const;

  static std::string_view reasonPhrase(int status);
};

}  // namespace quorvel
