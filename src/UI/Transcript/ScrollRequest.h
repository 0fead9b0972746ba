#pragma once

#include <QUuid>

namespace quorvel {

// An automatic scroll of a transcript list: to its end, or to one entry's row.
struct ScrollRequest {
  enum class Kind { toBottom, toEntry };
  Kind kind = Kind::toBottom;
  bool animated = true;  // toBottom only
  QUuid entryID;         // toEntry only

  static ScrollRequest toBottom(bool animated) { return {Kind::toBottom, animated, {}}; }
  static ScrollRequest toEntry(const QUuid& id) { return {Kind::toEntry, false, id}; }
  bool operator==(const ScrollRequest&) const = default;
};

}  // namespace quorvel
