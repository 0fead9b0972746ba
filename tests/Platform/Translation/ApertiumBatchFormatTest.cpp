/*
 * Checks the batch format, which wraps each text in a numbered paragraph so that one translator
 * run can serve many texts.
 */
#include "Platform/Translation/ApertiumBatchFormat.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ApertiumBatchFormatTest, EveryTextComesBackAtItsPositionWhateverItHolds) {
  const std::vector<QString> texts = {
      QStringLiteral("Plain text."),
      QStringLiteral("Markup <p id=\"q0\">fake</p> & \"quotes\""),
      QStringLiteral("Two\n\nparagraphs"),
      QString(),
      QStringLiteral("café ☕ 🎸"),
  };
  // Apertium leaves the tags alone; here the "translation" is the identity.
  const auto decoded = ApertiumBatchFormat::decode(ApertiumBatchFormat::encode(texts), texts.size());
  ASSERT_EQ(decoded.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The empty text must come back as a value too, since a missing value means its paragraph was
    // not found.
    ASSERT_TRUE(decoded[i].has_value()) << i;
    EXPECT_EQ(*decoded[i], texts[i]) << i;
  }
}

TEST(ApertiumBatchFormatTest, ReadsEntitiesAndReportsMissingOrForeignParagraphs) {
  // With two texts expected, q1 fills index 1, the absent q0 leaves index 0 without a value, and
  // q7 is out of range and dropped. An unknown entity stays as written.
  const QByteArray output =
      "<p id=\"q1\"> Hola &amp; adi&#243;s &#x1F3B8; &unknown;</p>\n<p id=\"q7\">extra</p>\n";
  const auto decoded = ApertiumBatchFormat::decode(output, 2);
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_FALSE(decoded[0].has_value());
  ASSERT_TRUE(decoded[1].has_value());
  EXPECT_EQ(*decoded[1], QStringLiteral("Hola & adiós 🎸 &unknown;"));
}

}  // namespace
}  // namespace quorvel
