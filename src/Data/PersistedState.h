#pragma once

#include "Data/OSCDestination.h"
#include "Data/OSCServerConfiguration.h"
#include "DocumentSchema/DocumentTypes.h"
#include "DocumentSchema/LanguageIdentifier.h"
#include "DocumentSchema/LocaleIdentifier.h"
#include "Model/AutoClearOptions.h"
#include "Model/LanguageMode.h"
#include "Model/NetworkSettings.h"
#include "Model/SessionConfiguration.h"
#include "SpeechRecognition/SpeechEngine.h"

#include <QList>

#include <optional>

namespace quorvel {

// A copy of what the data controller persists. Copying it is cheap (the lists share their
// data), so a save takes one on the main thread and builds the document elsewhere.
struct PersistedState {
  SessionConfiguration configuration;
  QList<SessionConfiguration> configurations;
  std::optional<LocaleIdentifier> speechLocale;
  AutoClearOptions autoClearOptions;
  bool translationEnable = false;
  std::optional<LanguageIdentifier> translationLanguage;
  SpeechEngine speechEngine = SpeechEngine::apple();
  NetworkSettings networkSettings;
  OSCServerConfiguration oscServerConfiguration;
  QList<OSCDestination> oscDestinations;
  LanguageMode languageMode = LanguageMode::off;

  // The whole stored document, built from an empty one in the stored field order.
  QVDocument makeDocument() const;
};

}  // namespace quorvel
