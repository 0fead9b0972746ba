#include "Platform/Speech/EtiquetteMask.h"
#include "Platform/Speech/ModelAssetInventory.h"
#include "Platform/Speech/SpeechModelCatalog.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// A model root with a complete fr-fr model and an incomplete de-de one.
struct ModelRoot {
  QTemporaryDir dir;
  ModelRoot() {
    touch(dir.filePath("fr-fr/fr-fr/mdef"));
    touch(dir.filePath("fr-fr/fr-fr.lm.bin"));
    touch(dir.filePath("fr-fr/cmudict-fr-fr.dict"));
    touch(dir.filePath("de-de/de-de/mdef"));
  }
};

template <typename T>
T run(boost::asio::awaitable<T> task) {
  boost::asio::io_context context;
  auto future = boost::asio::co_spawn(context, std::move(task), boost::asio::use_future);
  context.run();
  return future.get();
}

}  // namespace

TEST(SpeechModelCatalog, NormalisesLocaleIdentifiers) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"en-us", "en_US"}, {"en_US", "en_US"}, {"en_US.UTF-8", "en_US"}, {"EN-us@euro", "en_US"},
      {"en", "en"},       {"zh-hant-tw", "zh_Hant_TW"}, {"", ""},
      // Nothing that could name a folder outside the model root.
      {"/etc/passwd", ""}, {"en_US/../../x", ""}, {"en us", ""}, {"\u00e9n_US", ""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(SpeechModelCatalog::normalizedIdentifier(input), expected) << input.toStdString();
  }
}

TEST(SpeechModelCatalog, InstalledMeansAllModelFilesExist) {
  ModelRoot root;
  SpeechModelCatalog catalog(root.dir.path());
  EXPECT_EQ(catalog.supportedLocales(), (std::vector<QString>{"de_DE", "fr_FR"}));
  EXPECT_EQ(catalog.installedLocales(), (std::vector<QString>{"fr_FR"}));
  EXPECT_TRUE(catalog.isInstalled("fr-FR"));
  EXPECT_FALSE(catalog.isInstalled("de_DE"));
  EXPECT_FALSE(catalog.isInstalled("it_IT"));
  EXPECT_EQ(catalog.installedModel("fr_FR")->languageModelFile, root.dir.filePath("fr-fr/fr-fr.lm.bin"));
}

TEST(SpeechModelCatalog, EquivalentLocale) {
  ModelRoot root;
  SpeechModelCatalog catalog(root.dir.path());
  EXPECT_EQ(catalog.supportedLocale("fr"), QString("fr_FR"));
  EXPECT_EQ(catalog.supportedLocale("fr-fr"), QString("fr_FR"));
  EXPECT_EQ(catalog.supportedLocale("fr_CA"), std::nullopt);
  EXPECT_EQ(catalog.supportedLocale("it"), std::nullopt);
}

TEST(SpeechModelCatalog, DebianEnglishModelIsInstalled) {
  SpeechModelCatalog catalog;
  EXPECT_TRUE(catalog.isInstalled("en_US"));
  EXPECT_EQ(catalog.supportedLocale("en"), QString("en_US"));
}

TEST(ModelAssetInventory, ReportsModelsAndNeverInstalls) {
  ModelRoot root;
  ModelAssetInventory inventory{SpeechModelCatalog(root.dir.path())};
  EXPECT_EQ(run(inventory.status("fr_FR")), SpeechAssetStatus::installed);
  EXPECT_EQ(run(inventory.status("de_DE")), SpeechAssetStatus::unsupported);
  auto ready = run(inventory.assetInstallationRequest("fr_FR"));
  ASSERT_TRUE(ready.has_value());
  EXPECT_EQ(*ready, nullptr);
  auto missing = run(inventory.assetInstallationRequest("de_DE"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, SpeechAssetInventoryError::Kind::notInstalled);
}

TEST(ModelAssetInventory, ReservationsAreBoundedAndReleased) {
  ModelAssetInventory inventory{SpeechModelCatalog(QStringLiteral("/nonexistent"))};
  for (int i = 0; i < ModelAssetInventory::kMaximumReservedLocales; ++i) {
    EXPECT_TRUE(run(inventory.reserve(QStringLiteral("l%1").arg(i))).has_value());
  }
  EXPECT_TRUE(run(inventory.reserve("l0")).has_value()) << "a held locale can be reserved again";
  auto refused = run(inventory.reserve("one_MORE"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, SpeechAssetInventoryError::Kind::reservationLimit);
  run(inventory.release("l0"));
  EXPECT_TRUE(run(inventory.reserve("one_MORE")).has_value());
  EXPECT_EQ(run(inventory.reservedLocales()).size(), std::size_t(ModelAssetInventory::kMaximumReservedLocales));
}

TEST(EtiquetteMask, MasksListedWholeWordsOnly) {
  EtiquetteMask mask;
  const std::vector<std::pair<QString, QString>> cases = {
      {"well damn it", "well d*** it"},
      {"Damn!", "D***!"},
      {"a shitty day", "a s***** day"},
      {"the dam is grassy", "the dam is grassy"},
      {"classic assessment", "classic assessment"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(mask.apply(input), expected) << input.toStdString();
}
