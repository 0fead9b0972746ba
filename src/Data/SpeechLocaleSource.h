#pragma once

#include "SpeechRecognition/SpeechEngine.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <set>

namespace quorvel {

// The recognition locales an engine supports (identifiers such as "en_US").
class SpeechLocaleSource {
 public:
  virtual ~SpeechLocaleSource() = default;

  virtual QFuture<std::set<QString>> supportedLocales(const SpeechEngine& engine) = 0;
  // Why the engine cannot recognise `locale` (empty: the system's language), in words for
  // the user; nothing when it can.
  virtual QFuture<std::optional<QString>> languageProblem(const SpeechEngine& engine, const QString& locale) = 0;
};

}  // namespace quorvel
