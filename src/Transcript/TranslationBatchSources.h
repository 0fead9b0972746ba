#pragma once

#include "Model/SessionConfiguration.h"
#include "Platform/Translation/TranslationLanguage.h"

#include <functional>
#include <optional>

namespace quorvel {

// What the translation batches read of their owner (the data controller), on the main thread.
struct TranslationBatchSources {
  // Whether translation is wanted.
  std::function<bool()> translationEnable;
  // The target language; absent means the system's language.
  std::function<std::optional<TranslationLanguage>()> translationLanguage;
  // The active configuration, whose items name each channel's speech locale; may be null.
  std::function<const SessionConfiguration*()> configuration;
  // The application-wide speech language, for entries whose channel has no speech locale.
  std::function<TranslationLanguage()> speechLanguage;
  // The system's language; when unset, that of the system locale.
  std::function<TranslationLanguage()> systemLanguage;
};

}  // namespace quorvel
