#pragma once

#include "SpeechClient/SpeechClientError.h"

#include <QString>

#include <optional>

namespace quorvel {

// Why a local speech channel could not start.
struct SpeechChannelError {
  enum class Kind {
    noPortAvailable = 0,       // no free port from 24423 up for the helper
    invalidConfiguration = 1,  // no configuration, or the in-process start failed
    helperUnavailable = 2,     // the helper could not be launched (see `client`)
  };
  Kind kind;
  std::optional<SpeechClientError> client;

  static SpeechChannelError of(Kind kind) { return {kind, std::nullopt}; }
  static SpeechChannelError helper(SpeechClientError error) { return {Kind::helperUnavailable, std::move(error)}; }

  QString description() const;
  bool operator==(const SpeechChannelError&) const = default;
};

}  // namespace quorvel
