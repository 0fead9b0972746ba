#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quorvel {

// One channel of an audio device in one scope (input or output).
struct AudioChannelDescriptor {
  std::uint32_t index = 0;          // 0-based across all streams of the device
  std::optional<QString> name;      // absent when the device reports none (never empty)
  std::uint32_t streamIndex = 0;    // 0-based stream that carries the channel

  AudioChannelDescriptor() = default;
  // A present but empty name is stored as absent.
  AudioChannelDescriptor(std::uint32_t index, std::optional<QString> name, std::uint32_t streamIndex);

  // The 1-based number shown to people.
  QString displayNumber() const;
  // "<AudioChannelDescriptor index:0 name:Mic 1 streamIndex:0>"
  QString description() const;

  friend bool operator==(const AudioChannelDescriptor&, const AudioChannelDescriptor&) = default;
};

}  // namespace quorvel
