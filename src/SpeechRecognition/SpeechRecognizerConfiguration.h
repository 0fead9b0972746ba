/*
 * Bundles the device, channel, locale and engine of one recognition into a comparable value that
 * start() takes by value.
 */
#pragma once

#include "SpeechRecognition/SpeechEngine.h"

#include <QString>

#include <optional>

namespace quorvel {

// What one recognition listens to.
struct SpeechRecognizerConfiguration {
  int channelIndex = 0;
  QString deviceIdentifier;
  std::optional<QString> locale;  // absent: the recogniser's default locale
  SpeechEngine speechEngine = SpeechEngine::apple();

  SpeechRecognizerConfiguration() = default;
  // Parameters and members share names: outside the brackets the name is the member, inside them
  // the parameter.
  SpeechRecognizerConfiguration(QString deviceIdentifier, int channelIndex, std::optional<QString> locale,
                                SpeechEngine speechEngine)
      : channelIndex(channelIndex),
        deviceIdentifier(std::move(deviceIdentifier)),
        locale(std::move(locale)),
        speechEngine(speechEngine) {}

  // "dev1-2-en_US-apple"; for logs only.
  QString description() const;

  // An absent locale never equals a named one, even the default's.
  bool operator==(const SpeechRecognizerConfiguration&) const = default;
};

}  // namespace quorvel
