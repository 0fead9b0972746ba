#pragma once

#include <QString>

namespace quorvel {

// Why a question to another machine got no answer (unreachable, refused, timed out, ...).
struct RemoteQueryError {
  QString message;

  QString description() const { return message; }

  friend bool operator==(const RemoteQueryError&, const RemoteQueryError&) = default;
};

}  // namespace quorvel
