/*
 * Turns a failure to serve into one sentence, chosen by kind with the port filled in; a value
 * outside the enumerators falls through to the general sentence.
 */
#include "SpeechServer/SpeechInputServerError.h"

#include <fmt/format.h>

namespace quorvel {

std::string SpeechInputServerError::description() const {
  switch (kind) {
    case Kind::cannotListen:
      return fmt::format("The speech server cannot listen on localhost port {}: the port is in use or not valid.",
                         port);
    case Kind::portInUse:
      return fmt::format("The speech server's localhost port {} is taken by another program.", port);
  }
  return "The speech server failed.";
}

}  // namespace quorvel
