/*
 * Builds the local API's answers and turns them into HTTP/1.1 bytes. The JSON builders assemble an
 * envelope with a timestamped meta and pass it to encodeJSON, which sets the content type or falls
 * back to a fixed 500 answer. Serialising then takes one of two routes through head():
 * encodedForWire for a complete answer with its length, encodedHead for the opening of an event
 * stream.
 */
#include "ApplicationAPI/HTTPResponse.h"

#include "ApplicationAPI/APIJSON.h"
#include "ApplicationAPI/APIMeta.h"

namespace quorvel {

HTTPResponse HTTPResponse::json(nlohmann::ordered_json data, int status, HTTPHeaders headers) {
  nlohmann::ordered_json envelope;
  envelope["data"] = std::move(data);
  envelope["meta"] = APIMeta{APIJSON::timestampNow(), std::nullopt, std::nullopt, std::nullopt};
  return encodeJSON(envelope, status, std::move(headers));
}

HTTPResponse HTTPResponse::encodeJSON(const nlohmann::ordered_json& envelope, int status, HTTPHeaders headers) {
  HTTPResponse response;
  auto encoded = APIJSON::encode(envelope);
  // The caller's status and headers are dropped here, since they described a body that does not
  // exist. The replacement is a ready-made literal, so this path needs no second encoding.
  if (!encoded) {
    response.status = 500;
    response.headers.add("Content-Type", std::string(kJSONContentType));
    response.body = std::string(kEncodingFailureBody);
    return response;
  }
  response.status = status;
  response.headers = std::move(headers);
  // Overrides a content type passed in by the caller, so the header matches the JSON body.
  response.headers.replaceOrAdd("Content-Type", std::string(kJSONContentType));
  response.body = std::move(*encoded);
  return response;
}

HTTPResponse HTTPResponse::methodNotAllowed() { return error(405, "METHOD_NOT_ALLOWED", "Method not allowed"); }

HTTPResponse HTTPResponse::resourceNotFound() { return error(404, "NOT_FOUND", "Resource not found"); }

HTTPResponse HTTPResponse::notFound(std::string_view message) { return error(404, "NOT_FOUND", message); }

HTTPResponse HTTPResponse::error(int status, std::string_view code, std::string_view message) {
  nlohmann::ordered_json envelope;
  envelope["error"] = {{"code", code}, {"message", message}};
  envelope["meta"] = APIMeta{APIJSON::timestampNow(), std::nullopt, std::nullopt, std::nullopt};
  return encodeJSON(envelope, status);
}

HTTPResponse HTTPResponse::fromAPIError(const APIError& e) {
  // There is no default case, so a compiler that checks enum switches can point out a kind added
  // later. The return after the switch answers 400 for a value that matches no case.
  switch (e.kind) {
    case APIError::Kind::notFound:
      return error(404, "NOT_FOUND", e.message);
    case APIError::Kind::badRequest:
    case APIError::Kind::other:
      return error(400, "BAD_REQUEST", e.message);
    case APIError::Kind::conflict:
      return error(409, "CONFLICT", e.message);
    case APIError::Kind::notImplemented:
      // Unlike the other kinds, this one does not pass e.message on to the client.
      return error(501, "NOT_IMPLEMENTED", "This operation is not yet available");
  }
  return error(400, "BAD_REQUEST", e.message);
}

HTTPResponse HTTPResponse::paged(const nlohmann::ordered_json& items, std::int64_t offset,
                                 std::int64_t totalCount) {
  // A value that is not an array counts as zero items. With 20 items and a total of 100, offset 40
  // gives 60 < 100, so more follow; offset 80 gives 100 < 100, so this is the last page.
  const auto count = static_cast<std::int64_t>(items.is_array() ? items.size() : 0);
  nlohmann::ordered_json envelope;
  envelope["data"] = items;
  envelope["meta"] = APIMeta{APIJSON::timestampNow(), std::nullopt, totalCount, offset + count < totalCount};
  return encodeJSON(envelope, 200);
}

HTTPResponse HTTPResponse::sse() {
  HTTPResponse response;
  response.headers.add("Content-Type", "text/event-stream");
  response.headers.add("Cache-Control", "no-cache");
  response.headers.add("Connection", "keep-alive");
  // No body or length is set, as the stream's size is unknown when it starts. encodedHead adds no
  // headers, so those the stream needs are set above.
  response.isStreamingResponse = true;
  return response;
}

HTTPResponse HTTPResponse::tooBusy(std::string_view message) {
  HTTPResponse response = error(503, "SERVICE_UNAVAILABLE", message);
  response.headers.replaceOrAdd("Retry-After", "1");
  return response;
}

namespace {

std::string head(int status, const HTTPHeaders& headers, std::size_t bodySize) {
  // The 64 leaves room for the status line and the closing blank line; the 4 per header covers ":
  // " and the line break. bodySize is reserved too, so encodedForWire can append the body without
  // another allocation.
  std::size_t size = 64 + bodySize;
  for (const auto& h : headers) size += h.name.size() + h.value.size() + 4;
  std::string out;
  out.reserve(size);
  out.append("HTTP/1.1 ").append(std::to_string(status)).append(" ");
  out.append(HTTPResponse::reasonPhrase(status)).append("\r\n");
  for (const auto& h : headers) out.append(h.name).append(": ").append(h.value).append("\r\n");
  out.append("\r\n");
  return out;
}

}  // namespace

std::string HTTPResponse::encodedHead() const { return head(status, headers, 0); }

std::string HTTPResponse::encodedForWire(bool keepAlive) const {
  const std::size_t length = body ? body->size() : 0;
  // Works on a copy because the method is const; a length or Connection value already in headers
  // is replaced. An absent body is sent as length 0.
  HTTPHeaders complete = headers;
  complete.replaceOrAdd("Content-Length", std::to_string(length));
  // Clients that pool connections must learn from the answer itself that this one ends here.
  complete.replaceOrAdd("Connection", keepAlive ? "keep-alive" : "close");
  std::string out = head(status, complete, length);
  if (body) out.append(*body);
  return out;
}

std::string_view HTTPResponse::reasonPhrase(int status) {
  switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // A status without a case still gets a phrase, so a newly used status should be added above.
    default: return "Unknown";
  }
}

}  // namespace quorvel
