#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace quorvel {

// A two-way connection to a value kept elsewhere (a model field, a settings entry): forms
// read and write through it without owning the value.
template <typename T>
class Binding {
 public:
  Binding(std::function<T()> get, std::function<void(const T&)> set)
      : get_(std::move(get)), set_(std::move(set)) {}

  // A binding to a value that never changes; writes are dropped.
  static Binding constant(T value) {
    return Binding([value] { return value; }, [](const T&) {});
  }

  T get() const { return get_(); }
  void set(const T& value) const { set_(value); }

 private:
  std::function<T()> get_;
  std::function<void(const T&)> set_;
};

// Reads the bound value or `fallback` when it is absent (without writing); every write
// stores the value, so it becomes present. Absence is never written.
template <typename T>
Binding<T> withDefault(Binding<std::optional<T>> optional, T fallback) {
  return Binding<T>([optional, fallback] { return optional.get().value_or(fallback); },
                    [optional](const T& value) { optional.set(std::optional<T>(value)); });
}

}  // namespace quorvel
