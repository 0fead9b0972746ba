#pragma once

#include "DocumentSchema/CodecError.h"
#include "DocumentSchema/DocumentTypes.h"

#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace quorvel {

// Name of the configuration of a first start.
inline constexpr const char* kDefaultConfigurationName = "New Configuration";
// Name of the configuration made from a document that has no saved configurations.
inline constexpr const char* kMigratedConfigurationName = "Default";

// Red 0.341, green 0.725, blue 0.957, alpha 1.0.
QVColor defaultKeywordHighlightColor();

// A configuration "New Configuration" with a fresh identifier and nothing else.
QVConfiguration makeDefaultConfiguration();
// One default configuration, which is also the active one; no settings.
QVDocument makeDefaultDocument();

// Brings a decoded document of any older version up to date. Never fails.
QVDocument migrateLoadedDocument(QVDocument document);
// The steps of migrateLoadedDocument, each changing its argument in place.
void migrateToConfigurations(QVDocument& document);
void migrateKeywords(QVDocument& document);
void migrateDocumentKeywords(QVDocument& document);
void migrateItemKeywords(QVCommunicationItem& item);
void migrateAutomationActions(QVAutomation& automation);

// Copies each local channel's device and input channel of the saved configurations into
// the channel's own legacy fields, for older readers. Idempotent.
QVDocument mirrorLegacyChannelFields(QVDocument document);

// The load at start-up: no bytes or bytes that do not decode give the default document
// (with the decoding error for the log); decoded bytes are migrated.
struct LoadedDocument {
  QVDocument document;
  std::optional<CodecError> error;
};
LoadedDocument loadStoredDocument(const std::optional<std::string_view>& storedBytes);

// The save: mirror, then encode. On failure nothing should be stored.
tl::expected<std::string, CodecError> encodeDocumentForStorage(QVDocument document);

}  // namespace quorvel
