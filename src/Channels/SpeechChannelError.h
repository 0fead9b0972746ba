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
    unusable = 3,              // the language has no model, or the device lacks the input (see `detail`)
    notEnoughMemory = 4,       // the machine has no memory for another helper (see `detail`)
  };
  Kind kind;
  std::optional<SpeechClientError> client;
  QString detail;

  static SpeechChannelError of(Kind kind) { return {kind, std::nullopt, {}}; }
  static SpeechChannelError helper(SpeechClientError error) { return {Kind::helperUnavailable, std::move(error), {}}; }
  static SpeechChannelError unusable(QString why) { return {Kind::unusable, std::nullopt, std::move(why)}; }
  static SpeechChannelError notEnoughMemory(QString why) { return {Kind::notEnoughMemory, std::nullopt, std::move(why)}; }

  QString description() const;
  bool operator==(const SpeechChannelError&) const = default;
};

}  // namespace quorvel
