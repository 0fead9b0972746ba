#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvel {

// One channel of a device in one direction. `index` counts across all the
// device's streams and selects the channel in captured buffers.
struct AudioChannelDescriptor {
  std::uint32_t index = 0;
  std::optional<QString> name;  // never present and empty
  std::uint32_t streamIndex = 0;

  AudioChannelDescriptor() = default;
  AudioChannelDescriptor(std::uint32_t index, std::optional<QString> name, std::uint32_t streamIndex);

  // 1-based number shown to users.
  QString displayNumber() const;
  QString description() const;

  bool operator==(const AudioChannelDescriptor&) const = default;
};

}  // namespace quorvel

template <>
struct std::hash<quorvel::AudioChannelDescriptor> {
  std::size_t operator()(const quorvel::AudioChannelDescriptor& channel) const noexcept;
};
