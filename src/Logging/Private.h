#pragma once

#include <fmt/format.h>

namespace quorvel {

// Wraps a value the log must not show (transcript text, passwords, keys):
// it formats as "<private>".
template <typename T>
struct Private {
  const T& value;
};

template <typename T>
Private<T> privateValue(const T& value) {
  return Private<T>{value};
}

}  // namespace quorvel

template <typename T>
struct fmt::formatter<quorvel::Private<T>> : fmt::formatter<fmt::string_view> {
  template <typename FormatContext>
  auto format(const quorvel::Private<T>&, FormatContext& ctx) const {
    return fmt::formatter<fmt::string_view>::format("<private>", ctx);
  }
};
