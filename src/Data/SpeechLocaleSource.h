#pragma once

#include "SpeechRecognition/SpeechEngine.h"

#include <QFuture>
#include <QString>

#include <set>

namespace quorvel {

// The recognition locales an engine supports (identifiers such as "en_US").
class SpeechLocaleSource {
 public:
  virtual ~SpeechLocaleSource() = default;

  virtual QFuture<std::set<QString>> supportedLocales(const SpeechEngine& engine) = 0;
};

}  // namespace quorvel
