#pragma once

#include <QString>

namespace quorvel {

// Why a helper could not be started, or why its response stream ended early.
struct SpeechClientError {
  enum class Kind {
    noExecutableProcessFound,  // the helper program is not beside the application
    inputConfigurationError,   // detail: what is wrong with the input
    launchFailed,              // detail: the system's reason
    callFailed,                // detail: the gRPC status of the speech call
    helperExited,              // detail: how the helper process ended
    portTaken,                 // detail: the port, which another program held when the helper started
  };
  Kind kind;
  QString detail;

  static SpeechClientError of(Kind kind, QString detail = {}) { return {kind, std::move(detail)}; }

  QString description() const;
  QString recoverySuggestion() const;
  bool operator==(const SpeechClientError&) const = default;
};

}  // namespace quorvel
