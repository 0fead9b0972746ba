/*
 * Checks that UUID text is read only in its hyphenated 36-character form, in either letter case,
 * and written in upper case.
 */
#include "CommonHelpers/UuidRawValue.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(UuidRawValue, ParsesOnlyCanonicalText) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The rejected texts each break one rule: braces, missing hyphens, a digit too few or too many,
  // a wrong separator, a letter beyond F, a leading space, or nothing at all.
  const Case cases[] = {
      {"6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
      {"6f9619ff-8b86-d011-b42d-00c04fc964ff", true},
      {"6f9619ff-8B86-d011-B42D-00c04fc964ff", true},
      {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", false},
      {"6F9619FF8B86D011B42D00C04FC964FF", false},
      {"6F9619FF-8B86-D011-B42D-00C04FC964F", false},
      {"6F9619FF-8B86-D011-B42D-00C04FC964FFF", false},
      {"6F9619FF_8B86-D011-B42D-00C04FC964FF", false},
      {"6G9619FF-8B86-D011-B42D-00C04FC964FF", false},
      {" 6F9619FF-8B86-D011-B42D-00C04FC964FF", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UuidRawValue::fromText(std::string_view(c.text)).has_value(), c.valid) << c.text;
    EXPECT_EQ(UuidRawValue::fromText(QString::fromLatin1(c.text)).has_value(), c.valid) << c.text;
  }
}

TEST(UuidRawValue, LowerCaseInUpperCaseOut) {
  auto uuid = UuidRawValue::fromText(std::string_view("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
  // Stops here on a failed parse, because the next line dereferences the optional.
  ASSERT_TRUE(uuid);
  EXPECT_EQ(UuidRawValue::toText(*uuid), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
  EXPECT_EQ(UuidRawValue::fromText(UuidRawValue::toText(*uuid)), uuid);
}
