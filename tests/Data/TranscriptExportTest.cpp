/*
 * Exports a filled transcript as JSON, plain text and RTF through a controller's queries, and
 * checks how names are turned into file names. The fixture gives one controller two channels, a
 * group holding both and three entries. The format tests compare whole strings, so changing a
 * name, colour, time or entry in SetUp means changing the expected text as well. The last test
 * calls safeName directly and needs no controller.
 */
#include "DataTestSupport.h"

#include "Data/RtfWriter.h"
#include "Data/SafeName.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Written in lower case with braces; the expected JSON has the same ids in upper case without
// them.
const QUuid kAlpha(QStringLiteral("{6f1c2a3b-0000-4000-8000-00000000000a}"));
const QUuid kBravo(QStringLiteral("{6f1c2a3b-0000-4000-8000-00000000000b}"));
const QUuid kTeam(QStringLiteral("{6f1c2a3b-0000-4000-8000-0000000000ff}"));

// The minute has to stay within 0 to 59, or QTime is invalid. at(43) is 08:43 UTC, which the JSON
// shows as 2026-12-14T08:43:00Z.
QDateTime at(int minute) {
  return QDateTime(QDate(2026, 12, 14), QTime(8, minute), Qt::UTC);
}

// Alpha (red) and "Bravo/Two" in a blue group "Team"; Alpha said two things (the last
// still in progress), Bravo typed one.
class TranscriptExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller = harness.make();
    SessionConfiguration configuration;
    CommunicationChannel alpha(kAlpha);
    alpha.name = QStringLiteral("Alpha");
    alpha.color = RgbaColor{1.0, 0.0, 0.0, 1.0};
    // Bravo is given no colour here, and the slash in its name shows whether a query cleans names.
    CommunicationChannel bravo(kBravo);
    bravo.name = QStringLiteral("Bravo/Two");
    CommunicationGroup team(kTeam);
    team.name = QStringLiteral("Team");
    // Half green is 0.5 * 255 = 127.5, which the RTF colour table is expected to hold as 128.
    team.color = RgbaColor{0.0, 0.5, 1.0, 1.0};
    team.channels = {kAlpha, kBravo};
    configuration.setChannels({alpha, bravo, team});
    controller->setConfiguration(configuration);

    auto& transcript = controller->transcript();
    transcript.addOrUpdateEntry(at(43), QStringLiteral("Hello {world}"), false, kAlpha, TranscriptEntrySource::audio);
    transcript.addOrUpdateEntry(at(44), QStringLiteral("Grüße \\ 😀"), false, kBravo, TranscriptEntrySource::typed);
    transcript.addOrUpdateEntry(at(45), QStringLiteral("still talking"), true, kAlpha, TranscriptEntrySource::audio);
  }

  test::ControllerHarness harness;
  // Declared after the harness, so it is destroyed before the harness that made it.
  std::unique_ptr<DataController> controller;
};

// Bravo's 08:44 entry is left out, yet both channels are listed and the group is not. Only the
// unfinished entry carries a "partial" key.
TEST_F(TranscriptExportTest, JsonOfAChannelListsItsEntriesAndEveryChannel) {
  const auto json = controller->queries().jsonTranscript(kAlpha);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(json->toStdString(),
            R"({"transcript":{"entries":[)"
            R"({"date":"2026-12-14T08:43:00Z","channelId":{"string":"6F1C2A3B-0000-4000-8000-00000000000A"},)"
            R"("text":"Hello {world}","source":"ENTRY_SOURCE_AUDIO"},)"
            R"({"date":"2026-12-14T08:45:00Z","channelId":{"string":"6F1C2A3B-0000-4000-8000-00000000000A"},)"
            R"("text":"still talking","partial":true,"source":"ENTRY_SOURCE_AUDIO"}]},)"
            R"("channels":[{"id":"6F1C2A3B-0000-4000-8000-00000000000A","name":"Alpha"},)"
            R"({"id":"6F1C2A3B-0000-4000-8000-00000000000B","name":"Bravo/Two"}]})");
}

// Headings name the channel as it is named ("Bravo/Two"); only file names are made safe.
TEST_F(TranscriptExportTest, PlainTextOfAGroupHeadsEachEntryWithNameAndTime) {
  const auto text = controller->queries().plainTextTranscript(kTeam);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(QString::fromUtf8(*text),
            QStringLiteral("Alpha Dec 14, 2026, 8:43\u202FAM\nHello {world}\n\n"
                           "Bravo/Two Dec 14, 2026, 8:44\u202FAM\nGrüße \\ 😀\n\n"
                           "Alpha Dec 14, 2026, 8:45\u202FAM\nstill talking\n\n"));
}

TEST_F(TranscriptExportTest, RtfOfAGroupColoursNamesWithTheGroupColour) {
  const auto rtf = controller->queries().rtfTranscript(kTeam);
  ASSERT_TRUE(rtf.has_value());
  EXPECT_EQ(rtf->toStdString(),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\n"
            "{\\fonttbl{\\f0\\fswiss\\fcharset0 Helvetica;}}\n"
            "{\\colortbl;\\red0\\green128\\blue255;\\red85\\green85\\blue85;}\n"
            "\\pard\\plain\n"
            "{\\f0\\fs24\\b\\cf1 Alpha}{\\f0\\fs20\\cf2  Dec 14, 2026, 8:43\\u8239?AM\\par\n}"
            "{\\f0\\fs24\\cf0 Hello \\{world\\}\\par\n\\par\n}"
            "{\\f0\\fs24\\b\\cf1 Bravo/Two}{\\f0\\fs20\\cf2  Dec 14, 2026, 8:44\\u8239?AM\\par\n}"
            "{\\f0\\fs24\\cf0 Gr\\u252?\\u223?e \\\\ \\u-10179?\\u-8704?\\par\n\\par\n}"
            "{\\f0\\fs24\\b\\cf1 Alpha}{\\f0\\fs20\\cf2  Dec 14, 2026, 8:45\\u8239?AM\\par\n}"
            "{\\f0\\fs24\\cf0 still talking\\par\n\\par\n}"
            "\n}\n");
}

TEST_F(TranscriptExportTest, EdgeCases) {
  // No item: nothing from either form.
  EXPECT_FALSE(controller->queries().jsonTranscript(std::nullopt).has_value());
  EXPECT_FALSE(controller->queries().richTextTranscript(QUuid::createUuid()).has_value());
  // No entries: no rich text, but JSON with an empty transcript and the channel list.
  controller->transcript().clearAllEntries();
  EXPECT_FALSE(controller->queries().richTextTranscript(kAlpha).has_value());
  EXPECT_TRUE(controller->queries().jsonTranscript(kAlpha)->startsWith(R"({"transcript":{},"channels":[)"));
  // A channel's name never reaches a file name with a path in it.
  EXPECT_EQ(controller->queries().transcriptFileName(kBravo), QStringLiteral("Transcript Bravo-Two"));
}

// One hyphen stands in for each replaced character, so the length stays the same: "a\b" becomes
// "a-b". Dots, spaces, umlauts and emoji pass through.
TEST(SafeName, ReplacesPathSeparatorsAndControlCharacters) {
  const struct {
    QString in, out;
  } cases[] = {
      {QStringLiteral("Front of House"), QStringLiteral("Front of House")},
      {QStringLiteral("../../etc/passwd"), QStringLiteral("..-..-etc-passwd")},
      {QStringLiteral("a\\b"), QStringLiteral("a-b")},
      {QStringLiteral("line\nbreak\ttab\x01"), QStringLiteral("line-break-tab-")},
      {QStringLiteral("Grüße 😀"), QStringLiteral("Grüße 😀")},
  };
  // The input is printed on failure to tell which row broke.
  for (const auto& c : cases) EXPECT_EQ(safeName(c.in), c.out) << c.in.toStdString();
}

}  // namespace
}  // namespace quorvel
