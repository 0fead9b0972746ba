#pragma once

#include <string>

namespace quorvel {

// A failure of a data-source operation, answered to the client by HTTPResponse::fromAPIError.
struct APIError {
  enum class Kind { notFound, badRequest, conflict, notImplemented, other };

  Kind kind = Kind::other;
  std::string message;

  static APIError notFound(std::string message) { return {Kind::notFound, std::move(message)}; }
  static APIError badRequest(std::string message) { return {Kind::badRequest, std::move(message)}; }
  static APIError conflict(std::string message) { return {Kind::conflict, std::move(message)}; }
  static APIError notImplemented() { return {Kind::notImplemented, {}}; }
  // Any other failure; answered 400 with this description.
  static APIError other(std::string description) { return {Kind::other, std::move(description)}; }

  std::string description() const {
    return kind == Kind::notImplemented ? std::string("This operation is not yet available") : message;
  }

  bool operator==(const APIError&) const = default;
};

}  // namespace quorvel
