#pragma once

#include <QUuid>

#include <optional>

namespace quorvel {

// Where a keyword made from transcript text goes: the active configuration's global keywords,
// or the own keywords of one channel or group.
struct KeywordDestination {
  std::optional<QUuid> itemID;  // none: global

  static KeywordDestination global() { return {}; }
  static KeywordDestination item(const QUuid& id) { return {id}; }
  bool isGlobal() const { return !itemID.has_value(); }

  bool operator==(const KeywordDestination&) const = default;
};

}  // namespace quorvel
