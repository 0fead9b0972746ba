#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <variant>

namespace quorvel {

// One typed OSC argument. Floats compare numerically (0.0 == -0.0, NaN equals nothing).
struct OSCArgument {
  struct Impulse {
    friend bool operator==(Impulse, Impulse) { return true; }
  };
  struct Null {
    friend bool operator==(Null, Null) { return true; }
  };
  // Alternatives in case order: int32, float32, string, bool, blob, impulse, null.
  using Value = std::variant<std::int32_t, float, QString, bool, QByteArray, Impulse, Null>;

  Value value;

  static OSCArgument int32(std::int32_t v) { return {Value(std::in_place_index<0>, v)}; }
  static OSCArgument float32(float v) { return {Value(std::in_place_index<1>, v)}; }
  static OSCArgument string(QString v) { return {Value(std::in_place_index<2>, std::move(v))}; }
  static OSCArgument boolean(bool v) { return {Value(std::in_place_index<3>, v)}; }
  static OSCArgument blob(QByteArray v) { return {Value(std::in_place_index<4>, std::move(v))}; }
  static OSCArgument impulse() { return {Value(std::in_place_index<5>)}; }
  static OSCArgument null() { return {Value(std::in_place_index<6>)}; }

  const std::int32_t* asInt32() const { return std::get_if<0>(&value); }
  const float* asFloat32() const { return std::get_if<1>(&value); }
  const QString* asString() const { return std::get_if<2>(&value); }
  const bool* asBool() const { return std::get_if<3>(&value); }
  const QByteArray* asBlob() const { return std::get_if<4>(&value); }

  // Log and editor text: strings in double quotes, blobs as "blob(N bytes)".
  QString description() const;
  // Template text: like description, but a string gives its text without quotes.
  QString stringValue() const;

  friend bool operator==(const OSCArgument&, const OSCArgument&) = default;
};

std::size_t qHash(const OSCArgument& argument, std::size_t seed = 0);

}  // namespace quorvel

template <>
struct std::hash<quorvel::OSCArgument> {
  std::size_t operator()(const quorvel::OSCArgument& a) const noexcept { return quorvel::qHash(a); }
};
