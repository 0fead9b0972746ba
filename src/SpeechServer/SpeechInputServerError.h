#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// Why the speech server could not serve.
struct SpeechInputServerError {
  enum class Kind {
    cannotListen,  // the port is not valid, or the socket cannot be bound for another reason
    portInUse,     // another socket holds the port
  };

  Kind kind = Kind::cannotListen;
  std::int64_t port = 0;

  std::string description() const;
  bool operator==(const SpeechInputServerError&) const = default;
};

}  // namespace quorvel
