/*
 * Builds window identifiers from a window kind, a hyphen and the text of an id, so that the kind
 * can be recognised later with a prefix test.
 */
#include "UI/Shell/SceneIdentifiers.h"

#include "CommonHelpers/UuidRawValue.h"

namespace quorvel::Scenes {

QString mainWindowIdentifier(const QUuid& configurationID) {
  return kMain + QLatin1Char('-') + UuidRawValue::toText(configurationID);
}

QString transcriptWindowIdentifier(const std::optional<QUuid>& itemID) {
  return kTranscriptView + QLatin1Char('-') + (itemID ? UuidRawValue::toText(*itemID) : QStringLiteral("default"));
}

bool identifierHasPrefix(const QString& identifier, const QString& prefix) {
  return identifier.startsWith(prefix, Qt::CaseSensitive);
}

}  // namespace quorvel::Scenes
