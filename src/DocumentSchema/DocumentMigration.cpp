/*
 * Loads and saves the stored document while keeping old and new layouts in step. Loading decodes
 * the bytes and moves legacy fields into the saved configurations; saving copies local channel
 * settings back into the fields older readers use. The migration steps depend on their order: a
 * configuration must exist before document keywords and automations can be handed to it. Moved
 * keywords and automations are cleared at their old place, so a later load does not bring back
 * what the user has since deleted.
 */
#include "DocumentSchema/DocumentMigration.h"

#include "DocumentSchema/MessageCodec.h"
#include "DocumentSchema/PlatformConversions.h"

#include <QUuid>

#include <set>

namespace quorvel {

namespace {

QVUUID newIdentifier() { return makeUUID(QUuid::createUuid()); }

// Turns legacy keyword texts into keywords unless the holder already has keywords.
template <class Holder>
void migrateLegacyKeywordTexts(Holder& holder) {
  // Existing keywords win, and the legacy texts are then left untouched.
  if (holder.keywords_size() > 0) return;
  for (const std::string& text : holder.legacy_keywords()) {
    QVKeyword* keyword = holder.add_keywords();
    keyword->set_text(text);
    keyword->set_should_highlight(true);
    *keyword->mutable_highlight_color() = defaultKeywordHighlightColor();
  }
  // If these stayed, a user who deleted every keyword would get them back at the next load.
  holder.clear_legacy_keywords();
}

void mirrorChannel(QVCommunicationChannel& channel) {
  if (channel.source_case() != QVCommunicationChannel::kLocal) return;
  // A missing device or input channel is mirrored as an empty message, so no stale legacy value
  // survives.
  const QVLocalAudioSource& local = channel.local();
  *channel.mutable_audio_device() = local.has_audio_device() ? local.audio_device() : QVAudioDevice();
  *channel.mutable_input_channel() = local.has_input_channel() ? local.input_channel() : QVAudioChannel();
}

}  // namespace

QVColor defaultKeywordHighlightColor() {
  QVColor color;
  // In 8-bit terms about 87, 185 and 244.
  color.set_red(0.341);
  color.set_green(0.725);
  color.set_blue(0.957);
  color.set_alpha(1.0);
  return color;
}

QVConfiguration makeDefaultConfiguration() {
  QVConfiguration configuration;
  *configuration.mutable_id() = newIdentifier();
  configuration.set_name(kDefaultConfigurationName);
  return configuration;
}

QVDocument makeDefaultDocument() {
  QVDocument document;
  QVConfiguration* configuration = document.add_saved_configurations();
  *configuration = makeDefaultConfiguration();
  *document.mutable_active_configuration() = configuration->id();
  return document;
}

void migrateToConfigurations(QVDocument& document) {
  // Makes a repeated run harmless: a document with configurations keeps them and its active
  // identifier.
  if (document.saved_configurations_size() > 0) return;
  const QVUUID id = newIdentifier();
  QVConfiguration* configuration = document.add_saved_configurations();
  *configuration->mutable_id() = id;
  configuration->set_name(kMigratedConfigurationName);
  *configuration->mutable_channels() = document.channels();
  // Only the text: unknown fields of an existing active identifier stay.
  document.mutable_active_configuration()->set_string(id.string());
}

void migrateDocumentKeywords(QVDocument& document) { migrateLegacyKeywordTexts(document); }

void migrateItemKeywords(QVCommunicationItem& item) { migrateLegacyKeywordTexts(item); }

// Works from the inside out: legacy texts become keywords on the document and on every channel
// item, then the document's keywords move into the configurations. Needs at least one saved
// configuration, or the final clear would drop the document's keywords.
void migrateKeywords(QVDocument& document) {
  migrateDocumentKeywords(document);
  for (QVCommunicationItem& item : *document.mutable_channels()) migrateItemKeywords(item);
  for (QVConfiguration& configuration : *document.mutable_saved_configurations()) {
    for (QVCommunicationItem& item : *configuration.mutable_channels()) migrateItemKeywords(item);
  }
  if (document.keywords_size() == 0) return;
  // Every configuration receives each document keyword whose text it does not already
  // have, so configurations with keywords of their own lose none at the next save.
  for (QVConfiguration& configuration : *document.mutable_saved_configurations()) {
    // Texts are compared exactly. With A and B on the document and B already in a configuration,
    // only A is added, and the configuration's own B keeps its colour.
    std::set<std::string> present;
    for (const QVKeyword& keyword : configuration.keywords()) present.insert(keyword.text());
    for (const QVKeyword& keyword : document.keywords()) {
      if (!present.contains(keyword.text())) *configuration.add_keywords() = keyword;
    }
  }
  document.clear_keywords();
}

void migrateAutomationActions(QVAutomation& automation) {
  // An automation that already has steps is left alone, so running this twice adds no second step.
  if (automation.actions_size() > 0 || !automation.has_action()) return;
  QVAutomationSequencedAction* step = automation.add_actions();
  step->set_delay(0.0);
  *step->mutable_action() = automation.action();
}

QVDocument migrateLoadedDocument(QVDocument document) {
  migrateToConfigurations(document);
  migrateKeywords(document);
  // Converted before the copy below, so every configuration receives the finished steps.
  for (QVAutomation& automation : *document.mutable_automations()) migrateAutomationActions(automation);
  // Document automations replace those of each configuration; without any, the configurations keep
  // their own.
  if (document.automations_size() > 0) {
    for (QVConfiguration& configuration : *document.mutable_saved_configurations()) {
      *configuration.mutable_automations() = document.automations();
    }
    // Otherwise the next load would overwrite automations edited in a configuration since.
    document.clear_automations();
  }
  // Automations saved inside configurations by older versions may hold only the legacy
  // single action; the model ignores that field, so it would be lost at the next save.
  for (QVConfiguration& configuration : *document.mutable_saved_configurations()) {
    for (QVAutomation& automation : *configuration.mutable_automations()) migrateAutomationActions(automation);
  }
  return document;
}

QVDocument mirrorLegacyChannelFields(QVDocument document) {
  for (QVConfiguration& configuration : *document.mutable_saved_configurations()) {
    for (QVCommunicationItem& item : *configuration.mutable_channels()) {
      // Items of another kind are skipped, and a channel whose source is not local keeps its
      // legacy fields.
      if (item.kind_case() == QVCommunicationItem::kChannel) mirrorChannel(*item.mutable_channel());
    }
  }
  return document;
}

// Absent bytes mean a first start and carry no error. An empty byte string is not absent: it goes
// through the decoder.
LoadedDocument loadStoredDocument(const std::optional<std::string_view>& storedBytes) {
  if (!storedBytes) return {makeDefaultDocument(), std::nullopt};
  auto decoded = MessageCodec::decodeBinary<QVDocument>(*storedBytes);
  if (!decoded) return {makeDefaultDocument(), decoded.error()};
  return {migrateLoadedDocument(std::move(*decoded)), std::nullopt};
}

// Takes the document by value, so mirroring changes this copy and not the caller's document.
tl::expected<std::string, CodecError> encodeDocumentForStorage(QVDocument document) {
  return MessageCodec::encodeBinary(mirrorLegacyChannelFields(std::move(document)));
}

}  // namespace quorvel
