#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <set>

namespace quorvel {

// The text form of a set: a JSON array of its elements as UTF-8 text, "[]" when an element
// cannot be written.
template <typename T>
QString setRawValue(const std::set<T>& values) {
  try {
    return QString::fromStdString(nlohmann::json(values).dump());
  } catch (const nlohmann::json::exception&) {
    return QStringLiteral("[]");
  }
}

// Rebuilds a set from its text form; duplicates collapse. None unless the text is a JSON
// array of elements of that type.
template <typename T>
std::optional<std::set<T>> setFromRawValue(const QString& text) {
  const auto json = nlohmann::json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (!json.is_array()) return std::nullopt;
  try {
    return json.get<std::set<T>>();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace quorvel
