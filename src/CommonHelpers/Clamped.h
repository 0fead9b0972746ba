#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

namespace quorvel {

// Ranges accepted by Clamped's constructors.
template <typename T>
struct ClosedRange {
  T lower;
  T upper;
};

template <typename T>
struct RangeFrom {  // lower bound only
  T lower;
};

template <typename T>
struct RangeThrough {  // upper bound only, inclusive
  T upper;
};

// A value that always lies within its bounds: every store clamps, the lower
// bound first and the upper bound last (so with lower > upper every store gives
// the upper bound).
template <typename T>
class Clamped {
 public:
  Clamped(T value, ClosedRange<T> range) : lowerBound_(range.lower), upperBound_(range.upper) {
    store(std::move(value));
  }
  Clamped(T value, RangeFrom<T> range) : lowerBound_(range.lower) { store(std::move(value)); }
  Clamped(T value, RangeThrough<T> range) : upperBound_(range.upper) { store(std::move(value)); }

  const T& value() const { return value_; }
  const T& wrappedValue() const { return value_; }
  const std::optional<T>& lowerBound() const { return lowerBound_; }
  const std::optional<T>& upperBound() const { return upperBound_; }

  void setWrappedValue(T newValue) { store(std::move(newValue)); }
  Clamped& operator=(T newValue) {
    store(std::move(newValue));
    return *this;
  }

  // Changes the value in place; the result is clamped like any other store.
  template <typename F>
  void modify(F&& change) {
    T copy = value_;
    std::invoke(std::forward<F>(change), copy);
    store(std::move(copy));
  }
  Clamped& operator+=(const T& delta) {
    modify([&](T& v) { v = v + delta; });
    return *this;
  }
  Clamped& operator-=(const T& delta) {
    modify([&](T& v) { v = v - delta; });
    return *this;
  }

  friend bool operator==(const Clamped& a, const Clamped& b) {
    return a.value_ == b.value_ && a.lowerBound_ == b.lowerBound_ && a.upperBound_ == b.upperBound_;
  }

 private:
  void store(T newValue) {
    if (lowerBound_) newValue = std::max(*lowerBound_, newValue);
    if (upperBound_) newValue = std::min(*upperBound_, newValue);
    value_ = std::move(newValue);
  }

  T value_{};
  std::optional<T> lowerBound_;
  std::optional<T> upperBound_;
};

}  // namespace quorvel

template <typename T>
struct std::hash<quorvel::Clamped<T>> {
  std::size_t operator()(const quorvel::Clamped<T>& c) const noexcept {
    std::size_t seed = 0;
    auto combine = [&seed](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<T>{}(c.value()));
    combine(std::hash<std::optional<T>>{}(c.lowerBound()));
    combine(std::hash<std::optional<T>>{}(c.upperBound()));
    return seed;
  }
};
