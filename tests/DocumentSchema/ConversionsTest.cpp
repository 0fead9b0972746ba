/*
 * Checks the conversions between schema messages and the plain values the application works with:
 * colours, locales, language parts and UUIDs. Most tests send a value out and back and compare the
 * ends, so that loss in either direction shows. Unknown fields are planted in some messages to
 * tell a rebuilt message from one edited in place. Input without a usable value is covered too,
 * where a conversion gives an empty optional, a grey or a random identifier.
 */
#include "DocumentSchema/ColorBinding.h"
#include "DocumentSchema/MessageEquality.h"
#include "DocumentSchema/PlatformConversions.h"

#include "DocumentSchema/UnknownFields.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

QVColor color(double r, double g, double b, double a) { return makeColor(RgbaColor{r, g, b, a}); }

}  // namespace

TEST(PlatformConversions, ColoursPassComponentsUnchanged) {
  // Values QColor would round (16 bits per channel) or clamp stay exact.
  const RgbaColor precise{0.341, 0.725, 0.957, 0.123456789};
  EXPECT_EQ(displayColor(makeColor(precise), true), precise);
  const RgbaColor outside{-0.25, 1.5, 0.5, 1.0};
  EXPECT_EQ(displayColor(makeColor(outside), true), outside);

  // With false as second argument the stored alpha is ignored and 1.0 reported, so 0.25 reads as
  // opaque; the message itself still holds 0.25.
  const QVColor quarter = color(0.2, 0.4, 0.6, 0.25);
  EXPECT_EQ(displayColor(quarter, false), (RgbaColor{0.2, 0.4, 0.6, 1.0}));
  EXPECT_EQ(displayColor(quarter, true).alpha, 0.25);
}

TEST(PlatformConversions, QColorWithoutSrgbFormBecomesGrey) {
  EXPECT_TRUE(makeColor(QColor()) == color(0.5, 0.5, 0.5, 1.0));
  const QVColor red = makeColor(QColor(Qt::red));
  EXPECT_EQ(red.red(), 1.0);
  EXPECT_EQ(red.green(), 0.0);
  EXPECT_EQ(red.alpha(), 1.0);
  // A colour in another model is brought into sRGB.
  const QVColor fromHsv = makeColor(QColor::fromHsvF(0.0f, 1.0f, 1.0f));
  // The tolerance allows for the rounding in QColor's integer channels on the way from HSV to RGB.
  EXPECT_NEAR(fromHsv.red(), 1.0, 1e-4);
}

TEST(PlatformConversions, ColorBindingShowsOpaqueAndStoresWhatWasPicked) {
  QVColor stored = color(0.1, 0.2, 0.3, 0.25);
  // This marker lets the test see whether a write edits the old message or replaces it.
  mutableUnknownFields(stored).AddVarint(99, 1);
  ColorBinding binding([&] { return stored; }, [&](const QVColor& c) { stored = c; });
  EXPECT_EQ(binding.get(), (RgbaColor{0.1, 0.2, 0.3, 1.0}));

  // Writing back the value just read is not neutral: the getter showed 0.25 as 1.0, so 1.0 is now
  // stored, and the replaced message has lost its unknown field.
  binding.set(binding.get());
  EXPECT_EQ(stored.alpha(), 1.0);
  EXPECT_TRUE(unknownFields(stored).empty());

  binding.set(RgbaColor{0.9, 0.8, 0.7, 0.5});
  EXPECT_TRUE(stored == color(0.9, 0.8, 0.7, 0.5));
}

TEST(PlatformConversions, LocalesKeepTheirIdentifierText) {
  EXPECT_FALSE(foundationLocale(QVLocale()).has_value());
  QVLocale unknown;
  unknown.set_identifier("xx_YY");
  // Only the text passes through LocaleIdentifier, so this field must be gone from the message
  // built at the end.
  mutableUnknownFields(unknown).AddVarint(9, 1);
  const auto id = foundationLocale(unknown);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->identifier, "xx_YY");
  const QVLocale back = makeLocale(*id);
  EXPECT_EQ(back.identifier(), "xx_YY");
  EXPECT_TRUE(unknownFields(back).empty());
  EXPECT_EQ(makeLocale(LocaleIdentifier{"de_CH"}).identifier(), "de_CH");
}

TEST(PlatformConversions, TranslationLanguageParts) {
  QVTranslation::Language onlyCode;
  onlyCode.set_language_code_identifier("fr");
  const LanguageIdentifier lang = localeLanguage(onlyCode);
  EXPECT_EQ(lang.languageCode, QString("fr"));
  EXPECT_FALSE(lang.script);
  EXPECT_FALSE(lang.region);
  // Absent parts must stay unset on the way back; an empty script or region written explicitly
  // would risk breaking this equality.
  EXPECT_TRUE(makeTranslationLanguage(lang) == onlyCode);

  const LanguageIdentifier none = localeLanguage(QVTranslation::Language());
  EXPECT_EQ(none, LanguageIdentifier{});
  const LanguageIdentifier full{QString("zh"), QString("Hant"), QString("TW")};
  EXPECT_EQ(localeLanguage(makeTranslationLanguage(full)), full);
}

TEST(PlatformConversions, UuidsParseStrictlyAndWriteUpperCase) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"6f9619ff-8b86-d011-b42d-00c04fc964ff", true},
      {"6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
      {"", false},
      {"6F9619FF8B86D011B42D00C04FC964FF", false},
      {" 6F9619FF-8B86-D011-B42D-00C04FC964FF ", false},
      {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", false},
  };
  for (const auto& c : cases) {
    QVUUID m;
    m.set_string(c.text);
    const auto parsed = foundationUUID(m);
    EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
    if (parsed) {
      // The two valid inputs differ only in letter case, so one expected text serves both.
      EXPECT_EQ(makeUUID(*parsed).string(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
      EXPECT_EQ(uuidOrNewRandom(m), *parsed);
    } else {
      const QUuid a = uuidOrNewRandom(m);
      const QUuid b = uuidOrNewRandom(m);
      EXPECT_FALSE(a.isNull());
      EXPECT_NE(a, b) << "each read gives a fresh identifier";
    }
  }
}
