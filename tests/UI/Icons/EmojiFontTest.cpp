#include "UI/Channels/StockIcons.h"
#include "UI/Icons/EmojiFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>

namespace quorvel::test {
namespace {

// The families that draw the visible glyphs of `text` in `font`, as laid out for painting (the
// emoji variation selector takes a blank glyph from the text font: nothing of it shows).
QStringList familiesDrawing(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList families;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont raw = run.rawFont();
    const auto glyphs = run.glyphIndexes();
    const bool inked = std::any_of(glyphs.begin(), glyphs.end(), [&raw](quint32 g) { return !raw.boundingRect(g).isEmpty(); });
    if (inked) families.append(raw.familyName());
  }
  return families;
}

// Every emoji the icon picker offers is drawn by the colour font: none takes an outline glyph
// that the text font happens to have (sun, snowflake, warning sign, ...), so they look alike.
TEST(EmojiFont, EveryOfferedEmojiIsDrawnInColour) {
  ASSERT_TRUE(QFontDatabase::families().contains(EmojiFont::kFamily)) << "the colour emoji font is installed";
  const QFont font = EmojiFont::font(QApplication::font(), 22);
  EXPECT_EQ(font.pixelSize(), 22);
  int checked = 0;
  for (const auto& category : StockIcons::emojiCategories()) {
    for (const QString& emoji : category.emojis) {
      const QStringList families = familiesDrawing(emoji, font);
      ASSERT_FALSE(families.isEmpty()) << emoji.toStdString();
      for (const QString& family : families) EXPECT_EQ(family, EmojiFont::kFamily) << emoji.toStdString();
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(EmojiFont, KeepsTheTextFontsFamiliesBehindTheColourFont) {
  QFont base(QStringLiteral("DejaVu Sans"));
  const QFont font = EmojiFont::font(base, 10);
  ASSERT_GE(font.families().size(), 2);
  EXPECT_EQ(font.families().first(), EmojiFont::kFamily);
  EXPECT_TRUE(font.families().contains(QStringLiteral("DejaVu Sans")));
  EXPECT_EQ(EmojiFont::font(font, 10).families().count(EmojiFont::kFamily), 1) << "applied twice, listed once";
}

}  // namespace
}  // namespace quorvel::test
