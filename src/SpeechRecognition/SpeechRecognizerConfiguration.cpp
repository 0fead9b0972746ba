/*
 * Joins device, channel, locale and engine name with hyphens; an absent locale is written as
 * "default".
 */
#include "SpeechRecognition/SpeechRecognizerConfiguration.h"

namespace quorvel {

QString SpeechRecognizerConfiguration::description() const {
  return deviceIdentifier + QChar('-') + QString::number(channelIndex) + QChar('-') +
         locale.value_or(QStringLiteral("default")) + QChar('-') + speechEngine.name();
}

}  // namespace quorvel
