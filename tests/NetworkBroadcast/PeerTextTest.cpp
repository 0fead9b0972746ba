#include "NetworkBroadcast/PeerText.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Another machine's words on one label: nothing in them can break the line, drive a terminal
// or reverse what is read, and everything else is kept as sent.
TEST(PeerTextLine, ShowsEveryCharacterThatIsTextAndMarksTheOthers) {
  const struct {
    const char* what;
    QString sent;
    QString shown;
  } cases[] = {
      {"plain words", QStringLiteral("Connection refused"), QStringLiteral("Connection refused")},
      {"letters beyond ASCII", QStringLiteral("Caf\u00E9 \u6771\u4EAC \U0001F3A4"),
       QStringLiteral("Caf\u00E9 \u6771\u4EAC \U0001F3A4")},
      {"line breaks and tabs", QStringLiteral("a\nb\r\nc\td\u2028e\u2029f\u0085g"),
       QStringLiteral("a b  c d e f g")},
      {"terminal controls", QStringLiteral("\x1b[31mred\x07\x7f\u009b2J\x01"),
       QStringLiteral("\uFFFD[31mred\uFFFD\uFFFD\uFFFD2J\uFFFD")},
      {"marks that reorder", QStringLiteral("a\u202Eb\u2066c\u2069d\u200Fe\u061C"),
       QStringLiteral("a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFD")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PeerText::line(c.sent), c.shown);
  }
}

// An entry's text keeps its lines; nothing else in it can drive a terminal or reverse what is
// read, in the transcript or in a file it is echoed to.
TEST(PeerTextEntry, KeepsLinesAndMarksControlsAndReorderingMarks) {
  const struct {
    const char* what;
    std::string sent;
    std::string kept;
  } cases[] = {
      {"plain words", "go forward ten meters", "go forward ten meters"},
      {"letters beyond ASCII", "Caf\u00E9 \u6771\u4EAC", "Caf\u00E9 \u6771\u4EAC"},
      {"line breaks of every kind", "a\nb\r\nc\rd\u2028e\u2029f\u0085g\vh", "a\nb\nc\nd\ne\nf\ng\nh"},
      {"tabs", "a\tb", "a b"},
      {"terminal controls", "\x1b[31mred\x07\x7f", "\uFFFD[31mred\uFFFD\uFFFD"},
      {"a name shown reversed", "photo \u202Egnp.exe", "photo \uFFFDgnp.exe"},
      {"isolates and marks", "a\u2066b\u2069c\u200Ed\u200Fe\u061C", "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFD"},
      {"bytes that are not UTF-8", "a\xFF" "b", "a\uFFFDb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.sent;
    PeerText::cleanEntryText(text);
    EXPECT_EQ(text, c.kept);
  }
}

TEST(PeerTextLine, IsBoundedWithoutSplittingACharacter) {
  // Three bytes each: the limit falls inside one.
  const QString sent(static_cast<qsizetype>(PeerText::kMaxLineBytes), QChar(0x20AC));
  const QString shown = PeerText::line(sent);
  EXPECT_EQ(shown, QString(static_cast<qsizetype>(PeerText::kMaxLineBytes / 3), QChar(0x20AC)));
  EXPECT_LE(static_cast<std::size_t>(shown.toUtf8().size()), PeerText::kMaxLineBytes);
}

}  // namespace
}  // namespace quorvel
