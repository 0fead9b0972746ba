/*
 * Checks how stored documents are brought to the current shape and written back. Loading decodes
 * the bytes and migrates legacy lists of channels, keywords and automations into the saved
 * configurations, while saving mirrors local channel sources into older fields. The tests build
 * small legacy documents with the helpers below, run a single step or the whole load and save
 * path, and compare messages. They also pin down what must stay untouched, such as configurations
 * without an active identifier.
 */
#include "DocumentSchema/DocumentMigration.h"
#include "DocumentSchema/MessageCodec.h"
#include "DocumentSchema/MessageEquality.h"
#include "DocumentSchema/PlatformConversions.h"
#include "TestBytes.h"

#include "DocumentSchema/UnknownFields.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;
using quorvel::test::bytesFromHex;
using quorvel::test::hexFromBytes;

namespace {

QVUUID uuid(const char* text) {
  QVUUID u;
  u.set_string(text);
  return u;
}

QVKeyword keyword(const char* text) {
  QVKeyword k;
  k.set_text(text);
  return k;
}

// The random identifier makes each item distinct, so comparing two items also checks their order.
// Calling mutable_local() selects the local source even though nothing is filled in.
QVCommunicationItem channelItem(const char* name) {
  QVCommunicationItem item;
  *item.mutable_id() = makeUUID(QUuid::createUuid());
  item.set_name(name);
  item.mutable_channel()->mutable_local();
  return item;
}

// Sets only the single action and no steps, which is the form that migration has to convert.
QVAutomation legacyAutomation(const char* name) {
  QVAutomation a;
  a.set_name(name);
  a.mutable_action()->mutable_show_window();
  return a;
}

// Parsing alone is not enough, because foundationUUID also accepts lower case; comparing with the
// upper-cased text rules that out.
bool isCanonicalUpper(const std::string& text) {
  return foundationUUID(uuid(text.c_str())).has_value() && QString::fromStdString(text).toUpper().toStdString() == text;
}

}  // namespace

TEST(DefaultDocument, OneNewConfigurationWhichIsActive) {
  const QVDocument doc = makeDefaultDocument();
  ASSERT_EQ(doc.saved_configurations_size(), 1);
  const QVConfiguration& config = doc.saved_configurations(0);
  EXPECT_EQ(config.name(), "New Configuration");
  EXPECT_TRUE(isCanonicalUpper(config.id().string()));
  EXPECT_TRUE(doc.active_configuration() == config.id());
  // Sizes cannot be negative, so a sum of zero means that all three lists are empty.
  EXPECT_EQ(config.channels_size() + config.keywords_size() + config.automations_size(), 0);
  // No settings: the data controller applies its own defaults.
  QVDocument onlyConfigs;
  *onlyConfigs.add_saved_configurations() = config;
  *onlyConfigs.mutable_active_configuration() = config.id();
  // The expected document is rebuilt from just these two fields, so any further field set by
  // makeDefaultDocument breaks the equality.
  EXPECT_TRUE(doc == onlyConfigs);

  EXPECT_NE(makeDefaultDocument().active_configuration().string(), doc.active_configuration().string());
}

TEST(DefaultDocument, HighlightColour) {
  const QVColor c = defaultKeywordHighlightColor();
  EXPECT_EQ(c.red(), 0.341);
  EXPECT_EQ(c.green(), 0.725);
  EXPECT_EQ(c.blue(), 0.957);
  EXPECT_EQ(c.alpha(), 1.0);
}

TEST(DocumentMigration, ToConfigurations) {
  struct Case {
    const char* name;
    std::function<void(QVDocument&)> fill;
    std::function<void(const QVDocument&)> check;
  };
  const Case cases[] = {
      {"legacy items become the active configuration Default",
       [](QVDocument& d) {
         *d.add_channels() = channelItem("one");
         *d.add_channels() = channelItem("two");
       },
       [](const QVDocument& d) {
         // A failed ASSERT returns from this lambda only, which keeps the following indexing in
         // range and lets the remaining cases run.
         ASSERT_EQ(d.saved_configurations_size(), 1);
         const auto& c = d.saved_configurations(0);
         EXPECT_EQ(c.name(), "Default");
         ASSERT_EQ(c.channels_size(), 2);
         // The comparison reads the document's own list after migration, so it also requires that
         // the items were copied and not moved out.
         EXPECT_TRUE(c.channels(0) == d.channels(0));
         EXPECT_TRUE(c.channels(1) == d.channels(1));
         EXPECT_TRUE(isCanonicalUpper(c.id().string()));
         EXPECT_EQ(d.active_configuration().string(), c.id().string());
       }},
      {"empty document gives an empty Default",
       [](QVDocument&) {},
       [](const QVDocument& d) {
         ASSERT_EQ(d.saved_configurations_size(), 1);
         EXPECT_EQ(d.saved_configurations(0).name(), "Default");
         EXPECT_EQ(d.saved_configurations(0).channels_size(), 0);
         EXPECT_TRUE(d.has_active_configuration());
       }},
      {"existing configurations without active stay so",
       [](QVDocument& d) { d.add_saved_configurations()->set_name("Mine"); },
       [](const QVDocument& d) {
         ASSERT_EQ(d.saved_configurations_size(), 1);
         EXPECT_EQ(d.saved_configurations(0).name(), "Mine");
         EXPECT_FALSE(d.has_active_configuration());
       }},
      {"an existing active identifier keeps its unknown fields",
       [](QVDocument& d) {
         // There are no configurations here, so Default is created and its identifier replaces
         // "stale". Only the text may change: assigning the whole message would drop the unknown
         // field added next.
         d.mutable_active_configuration()->set_string("stale");
         mutableUnknownFields(*d.mutable_active_configuration()).AddVarint(9, 1);
       },
       [](const QVDocument& d) {
         EXPECT_EQ(d.active_configuration().string(), d.saved_configurations(0).id().string());
         EXPECT_EQ(unknownFields(d.active_configuration()).field_count(), 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QVDocument doc;
    c.fill(doc);
    c.check(migrateLoadedDocument(doc));
  }
}

TEST(DocumentMigration, ItemKeywordTextsBecomeKeywords) {
  QVCommunicationItem item;
  item.add_legacy_keywords("beta");
  item.add_legacy_keywords("alpha");
  item.add_legacy_keywords("beta");
  migrateItemKeywords(item);
  // Order and duplicates survive: beta, alpha, beta gives three keywords, with alpha at index 1.
  ASSERT_EQ(item.keywords_size(), 3);
  EXPECT_EQ(item.legacy_keywords_size(), 0);
  QVKeyword expected = keyword("alpha");
  expected.set_should_highlight(true);
  *expected.mutable_highlight_color() = defaultKeywordHighlightColor();
  EXPECT_TRUE(item.keywords(1) == expected);
  EXPECT_EQ(item.keywords(0).text(), "beta");
  EXPECT_EQ(item.keywords(2).text(), "beta");

  QVCommunicationItem hasOne;
  *hasOne.add_keywords() = keyword("kept");
  hasOne.add_legacy_keywords("ignored");
  // One existing keyword is enough to skip the conversion, and the legacy text then stays in the
  // item instead of being cleared.
  const QVCommunicationItem before = hasOne;
  migrateItemKeywords(hasOne);
  EXPECT_TRUE(hasOne == before);
}

TEST(DocumentMigration, KeywordsReachEveryConfigurationWithoutLoss) {
  QVDocument doc;
  doc.add_legacy_keywords("ignored because the document has keywords");
  *doc.add_keywords() = keyword("Alpha");
  *doc.add_keywords() = keyword("Beta");
  auto* empty = doc.add_saved_configurations();
  empty->set_name("empty");
  auto* own = doc.add_saved_configurations();
  own->set_name("own");
  // The sensitive flag tells this keyword from the document's own "Alpha", which shares its text.
  QVKeyword ownAlpha = keyword("Alpha");
  ownAlpha.set_sensitive(true);
  *own->add_keywords() = ownAlpha;
  *own->add_keywords() = keyword("Gamma");
  auto* items = doc.add_saved_configurations();
  *items->add_channels() = channelItem("c");
  items->mutable_channels(0)->add_legacy_keywords("stage");
  *items->add_keywords() = keyword("alpha");  // letter case counts

  const QVDocument out = migrateLoadedDocument(doc);
  EXPECT_EQ(out.keywords_size(), 0);
  auto texts = [](const QVConfiguration& c) {
    std::vector<std::string> t;
    for (const auto& k : c.keywords()) t.push_back(k.text());
    return t;
  };
  EXPECT_EQ(texts(out.saved_configurations(0)), (std::vector<std::string>{"Alpha", "Beta"}));
  // A configuration's own keywords come first, then those document keywords whose text it lacks.
  // Here Alpha is already present, so only Beta is appended after Gamma.
  EXPECT_EQ(texts(out.saved_configurations(1)), (std::vector<std::string>{"Alpha", "Gamma", "Beta"}));
  EXPECT_TRUE(out.saved_configurations(1).keywords(0).sensitive()) << "its own keyword wins";
  // Matching is case-sensitive: "alpha" does not count as "Alpha", so both document keywords are
  // added.
  EXPECT_EQ(texts(out.saved_configurations(2)), (std::vector<std::string>{"alpha", "Alpha", "Beta"}));
  EXPECT_EQ(out.saved_configurations(2).channels(0).keywords(0).text(), "stage");
  EXPECT_EQ(out.legacy_keywords_size(), 1) << "a document with keywords keeps its legacy texts";
}

TEST(DocumentMigration, LegacyDocumentKeywordTextsReachConfigurations) {
  QVDocument doc;
  doc.add_legacy_keywords("one");
  doc.add_saved_configurations();
  const QVDocument out = migrateLoadedDocument(doc);
  // The legacy text has to become a document keyword before the document keywords are handed to
  // the configurations; in the other order it would not reach them. Both document lists end up
  // empty.
  EXPECT_EQ(out.legacy_keywords_size(), 0);
  EXPECT_EQ(out.keywords_size(), 0);
  ASSERT_EQ(out.saved_configurations(0).keywords_size(), 1);
  EXPECT_TRUE(out.saved_configurations(0).keywords(0).should_highlight());
}

TEST(DocumentMigration, Automations) {
  QVDocument doc;
  *doc.add_automations() = legacyAutomation("legacy");
  QVAutomation modern = legacyAutomation("modern");
  // With a step present the automation counts as converted, although it still carries the legacy
  // action as well.
  modern.add_actions()->set_delay(2.0);
  *doc.add_automations() = modern;
  auto* config = doc.add_saved_configurations();
  *config->add_automations() = legacyAutomation("replaced");

  const QVDocument out = migrateLoadedDocument(doc);
  EXPECT_EQ(out.automations_size(), 0);
  const auto& autos = out.saved_configurations(0).automations();
  // Unlike keywords, automations are not merged: the document's two take the place of the
  // configuration's list, so "replaced" is gone and the size is 2, not 3.
  ASSERT_EQ(autos.size(), 2);
  EXPECT_EQ(autos[0].name(), "legacy");
  ASSERT_EQ(autos[0].actions_size(), 1);
  // The step made from a legacy action has no delay, so the action still runs without a wait.
  EXPECT_EQ(autos[0].actions(0).delay(), 0.0);
  EXPECT_TRUE(autos[0].actions(0).action() == autos[0].action());
  EXPECT_TRUE(autos[0].has_action()) << "the legacy action stays";
  EXPECT_TRUE(autos[1] == modern) << "an automation with steps is left alone";
}

TEST(DocumentMigration, ConfigurationAutomationsWithOnlyALegacyActionGetAStep) {
  QVDocument doc;
  auto* config = doc.add_saved_configurations();
  *config->add_automations() = legacyAutomation("inside");
  // With neither an action nor steps there is nothing to wrap, and adding an empty step would
  // change the message.
  QVAutomation noAction;
  noAction.set_name("nothing to convert");
  *config->add_automations() = noAction;

  // The document's own automation list is empty here, so the configuration keeps its list and is
  // converted in place.
  const QVDocument out = migrateLoadedDocument(doc);
  const auto& autos = out.saved_configurations(0).automations();
  ASSERT_EQ(autos.size(), 2);
  ASSERT_EQ(autos[0].actions_size(), 1);
  EXPECT_EQ(autos[0].actions(0).action().action_case(), QVAutomationAction::kShowWindow);
  EXPECT_TRUE(autos[1] == noAction);
}

TEST(DocumentMigration, MirroringCopiesLocalSourcesOnlyAndIsIdempotent) {
  QVDocument doc;
  auto* config = doc.add_saved_configurations();
  QVCommunicationItem withDevice = channelItem("device only");
  withDevice.mutable_channel()->mutable_local()->mutable_audio_device()->set_name("Mic");
  *config->add_channels() = withDevice;
  *config->add_channels() = channelItem("bare");
  QVCommunicationItem network;
  network.mutable_channel()->mutable_network()->set_channel_id("remote");
  *config->add_channels() = network;
  QVCommunicationItem group;
  group.mutable_group();
  *config->add_channels() = group;
  QVCommunicationItem noSource;
  noSource.mutable_channel();
  *config->add_channels() = noSource;
  *doc.add_channels() = channelItem("legacy list");

  const QVDocument once = mirrorLegacyChannelFields(doc);
  const auto& items = once.saved_configurations(0).channels();
  EXPECT_EQ(items[0].channel().audio_device().name(), "Mic");
  EXPECT_TRUE(items[0].channel().has_input_channel());
  // A submessage that is present but empty still takes bytes when encoded, while an absent one
  // takes none. Comparing the encoding therefore shows exactly which fields were set for an item
  // whose source holds no details.
  EXPECT_EQ(hexFromBytes(*MessageCodec::encodeBinary(items[1].channel())), "0A 00 12 00 22 00");
  // Network items, groups and channels without a source have nothing local to copy and must come
  // out equal to their input.
  EXPECT_TRUE(items[2] == network);
  EXPECT_TRUE(items[3] == group);
  EXPECT_TRUE(items[4] == noSource);
  // Mirroring covers the channels inside configurations; the document's own list is left as it
  // was.
  EXPECT_TRUE(once.channels(0) == doc.channels(0));

  // A second pass must change nothing, since a document may be saved, loaded and saved again.
  EXPECT_TRUE(mirrorLegacyChannelFields(once) == once);
}

TEST(DocumentMigration, LoadAndSave) {
  // Having no stored bytes is a normal first start, so the default document comes back without an
  // error.
  const LoadedDocument none = loadStoredDocument(std::nullopt);
  EXPECT_FALSE(none.error);
  EXPECT_EQ(none.document.saved_configurations(0).name(), "New Configuration");

  const std::string garbage = bytesFromHex("0A 05 01");
  const LoadedDocument bad = loadStoredDocument(std::string_view(garbage));
  // Undecodable bytes set the error but still give a usable default document, so a caller must
  // look at the error to tell this from a first start.
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.document.saved_configurations(0).name(), "New Configuration");

  QVDocument legacy;
  *legacy.add_channels() = channelItem("old");
  const std::string stored = *MessageCodec::encodeBinary(legacy);
  const LoadedDocument migrated = loadStoredDocument(std::string_view(stored));
  EXPECT_FALSE(migrated.error);
  // The name Default shows that the decoded document was migrated; the fallback document would say
  // New Configuration.
  EXPECT_EQ(migrated.document.saved_configurations(0).name(), "Default");

  const auto saved = encodeDocumentForStorage(migrated.document);
  ASSERT_TRUE(saved);
  const auto reread = MessageCodec::decodeBinary<QVDocument>(std::string_view(*saved));
  ASSERT_TRUE(reread);
  // channelItem sets only the local source, so the audio device seen here was added by mirroring
  // during the save. The copy in the legacy list, checked next, stays without one.
  EXPECT_TRUE(reread->saved_configurations(0).channels(0).channel().has_audio_device());
  EXPECT_FALSE(reread->channels(0).channel().has_audio_device());
}
