#pragma once

#include "Model/LanguageMode.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quorvel {

// Rewrites finished entries in a persona with the on-device language model.
class EntryRestyling {
 public:
  virtual ~EntryRestyling() = default;

  // `done` runs on the main thread with the restyled text, or none (also at once when the
  // same entry is already being restyled in the same mode).
  virtual void transformEntry(const QUuid& entryID, const QString& text, LanguageMode mode,
                              std::function<void(std::optional<QString>)> done) = 0;
};

}  // namespace quorvel
