#pragma once

#include <QString>

namespace quorvel {

// What a local speech channel shows of itself when it is not simply running.
struct SpeechChannelCondition {
  enum class Kind {
    reconnecting,      // its run ended on its own; it starts again by itself
    waitingForDevice,  // its audio device is not connected; it starts when it is
    waitingForMemory,  // there is not enough memory for its speech helper; it starts when there is
    noInput,           // it runs, but its input delivers nothing (a dead source, a hung sound server)
    failed,            // it cannot run as configured (the message says why)
  };
  Kind kind;
  QString message;

  bool operator==(const SpeechChannelCondition&) const = default;
};

}  // namespace quorvel
