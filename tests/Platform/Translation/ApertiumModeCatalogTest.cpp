/*
 * Checks how translation directions are read from the mode files in a directory and matched to a
 * requested language pair. The fixture builds a fresh directory for each test, and each test makes
 * its own catalog from it.
 */
#include "Platform/Translation/ApertiumModeCatalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The identifier must be one that fromIdentifier accepts, because the result is dereferenced
// unchecked.
TranslationLanguage language(const char* identifier) {
  return *TranslationLanguage::fromIdentifier(QString::fromUtf8(identifier));
}

class ApertiumModeCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("modes")));
    // The files stay empty, so only their names can tell the catalog anything. "eng-spa-tagger"
    // has a third part and must not be listed as a direction.
    for (const char* name : {"eng-spa", "spa-eng", "spa-eng_US", "eng-spa-tagger", "cat-spa"}) {
      QFile file(dir.path() + QStringLiteral("/modes/") + QString::fromUtf8(name) + QStringLiteral(".mode"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  }

  QTemporaryDir dir;
};

TEST_F(ApertiumModeCatalogTest, ListsInstalledDirectionsAndTheirTargets) {
  const ApertiumModeCatalog catalog(dir.path());
  QStringList names;
  for (const auto& pair : catalog.pairs()) names << pair.modeName;
  EXPECT_EQ(names, (QStringList{"cat-spa", "eng-spa", "spa-eng", "spa-eng_US"}));
  QStringList targets;
  for (const auto& target : catalog.targetLanguages()) targets << target.identifier();
  // Two modes lead to Spanish but "es" appears once, and Catalan is absent because it is only a
  // source here.
  EXPECT_EQ(targets, (QStringList{"en", "en-US", "es"}));
}

TEST_F(ApertiumModeCatalogTest, FindsTheClosestPairForTwoLanguages) {
  const ApertiumModeCatalog catalog(dir.path());
  struct Case {
    const char* source;
    const char* target;
    const char* mode;  // nullptr: none
  };
  // An exact region wins, so es to en-US takes spa-eng_US, while en-GB has no mode of its own and
  // falls back to the plain spa-eng. Direction counts: cat-spa does not serve es to ca.
  const Case cases[] = {
      {"es", "en", "spa-eng"},     {"es", "en-US", "spa-eng_US"}, {"es-MX", "en-GB", "spa-eng"},
      {"en-US", "es", "eng-spa"},  {"en", "fr", nullptr},         {"fr", "es", nullptr},
      {"es", "ca", nullptr},
  };
  for (const auto& c : cases) {
    const auto pair = catalog.find(language(c.source), language(c.target));
    if (!c.mode) {
      EXPECT_FALSE(pair.has_value()) << c.source << " -> " << c.target;
    } else {
      ASSERT_TRUE(pair.has_value()) << c.source << " -> " << c.target;
      EXPECT_EQ(pair->modeName.toStdString(), c.mode);
    }
  }
}

TEST_F(ApertiumModeCatalogTest, ADirectoryWithoutModesOffersNothing) {
  QTemporaryDir empty;
  const ApertiumModeCatalog catalog(empty.path());
  EXPECT_TRUE(catalog.pairs().empty());
  EXPECT_FALSE(catalog.find(language("en"), language("es")).has_value());
}

}  // namespace
}  // namespace quorvel
