#pragma once

#include <QString>

namespace quorvel {

// A host and port to dial.
struct NetworkEndpoint {
  QString host;
  int port = 0;

  friend bool operator==(const NetworkEndpoint&, const NetworkEndpoint&) = default;
};

}  // namespace quorvel
