#include "Platform/Speech/EtiquetteMask.h"
#include "Platform/Speech/ModelAssetInventory.h"
#include "Platform/Speech/SpeechModelCatalog.h"
#include "Platform/Speech/SpeechModelCheck.h"
#include "support/TestSupport.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>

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

static void installFakeModel(const QTemporaryDir& dir, const QString& name) {
  touch(dir.filePath(name + "/" + name + "/mdef"));
  touch(dir.filePath(name + "/" + name + ".lm.bin"));
  touch(dir.filePath(name + "/cmudict-" + name + ".dict"));
}

// The one locale rule: exact region first, then the language's installed region; C/POSIX
// and an empty locale (under a C system locale) are en_US; another language is never
// taken, and its error names the language and the package to install.
TEST(SpeechModelCatalog, ResolvesLocalesToAnInstalledModelOfTheSameLanguage) {
  QTemporaryDir englishOnly;  // as Debian installs it: en-us alone
  installFakeModel(englishOnly, "en-us");
  QTemporaryDir british;  // en-us, en-gb and an incomplete en-au
  installFakeModel(british, "en-us");
  installFakeModel(british, "en-gb");
  touch(british.filePath("en-au/en-au/mdef"));
  const SpeechModelCatalog us(englishOnly.path());
  const SpeechModelCatalog gb(british.path());
  struct Case {
    QString locale;
    QString system;
    const SpeechModelCatalog& catalog;
    QString expected;  // empty: an error
    QString errorNames;
  };
  const std::vector<Case> cases = {
      {"en_US", "C.UTF-8", us, "en_US", {}},
      {"en_GB", "C.UTF-8", us, "en_US", {}},
      {"en-AU", "C.UTF-8", us, "en_US", {}},
      {"en_IN.UTF-8", "C.UTF-8", us, "en_US", {}},
      {"C.UTF-8", "C.UTF-8", us, "en_US", {}},
      {"POSIX", "C.UTF-8", us, "en_US", {}},
      {"", "C.UTF-8", us, "en_US", {}},
      {"", "en_GB.UTF-8", us, "en_US", {}},
      {"fr_FR", "C.UTF-8", us, {}, "French (fr_FR). Install the package pocketsphinx-fr-fr."},
      {"", "fr_FR.UTF-8", us, {}, "French (fr_FR)"},
      {"xx", "C.UTF-8", us, {}, "for xx. Install the package pocketsphinx-xx."},
      {"en_GB", "C.UTF-8", gb, "en_GB", {}},
      {"en_AU", "C.UTF-8", gb, "en_US", {}},  // en-au is incomplete: the language's usual region
      {"en", "C.UTF-8", gb, "en_US", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(("'" + c.locale + "' under " + c.system).toStdString());
    const auto resolved = c.catalog.resolve(c.locale, c.system);
    if (c.expected.isEmpty()) {
      ASSERT_FALSE(resolved.has_value()) << resolved->toStdString();
      EXPECT_TRUE(resolved.error().description().contains(c.errorNames)) << resolved.error().description().toStdString();
      EXPECT_TRUE(resolved.error().description().startsWith("No speech recognition model is installed for "));
    } else {
      ASSERT_TRUE(resolved.has_value()) << resolved.error().description().toStdString();
      EXPECT_EQ(*resolved, c.expected);
    }
  }
  EXPECT_EQ(SpeechLocaleError({"en_GB", "en", SpeechModelCatalog::packageFor("en_GB")}).description(),
            "No speech recognition model is installed for English (en_GB). Install the package pocketsphinx-en-us.");
}

TEST(SpeechModelCatalog, DebianEnglishModelIsInstalled) {
  SpeechModelCatalog catalog;
  EXPECT_TRUE(catalog.isInstalled("en_US"));
  EXPECT_EQ(catalog.resolve("en_GB").value_or(QString()), QString("en_US"));
  EXPECT_EQ(catalog.resolveModel("en").value_or(SpeechModel{}), *catalog.installedModel("en_US"));
}

// A damaged model is found without loading it in this process (PocketSphinx would end it),
// and the answer is kept until its files change.
TEST(SpeechModelCheck, FindsDamagedModelsWithoutEndingTheProcess) {
  SpeechModelCheck check(test::builtHelperProgram());
  SpeechModelCatalog debian;
  ASSERT_TRUE(debian.installedModel("en_US").has_value());
  EXPECT_EQ(check.problem(*debian.installedModel("en_US")), std::nullopt);

  QTemporaryDir damaged;
  installFakeModel(damaged, "en-gb");
  const SpeechModelCatalog catalog(damaged.path());
  const auto model = *catalog.installedModel("en_GB");
  const auto problem = check.problem(model);
  ASSERT_TRUE(problem.has_value());
  EXPECT_TRUE(problem->description.contains("en_GB")) << problem->description.toStdString();
  EXPECT_TRUE(problem->description.contains("pocketsphinx-en-us")) << problem->description.toStdString();
  EXPECT_EQ(check.problem(model), problem) << "asked again: the same answer";
}

// The system kills a check (its out-of-memory killer does): that says nothing of the model, so
// the answer is lack of memory, and the next start checks again.
TEST(SpeechModelCheck, ACheckTheSystemKillsIsLackOfMemoryAndIsCheckedAgain) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  installFakeModel(dir, "en-gb");
  const auto model = *SpeechModelCatalog(dir.path()).installedModel("en_GB");
  const QString program = dir.filePath("check");
  ASSERT_TRUE(test::writeScript(program, QStringLiteral("#!/bin/sh\n"
                                "if mkdir \"%1\" 2>/dev/null; then kill -KILL $$; fi\n"
                                "exec \"%2\" \"$@\"\n")
                     .arg(dir.filePath("killed"), test::builtHelperProgram())));
  SpeechModelCheck check(program);
  const auto killed = check.problem(model);
  ASSERT_TRUE(killed.has_value());
  EXPECT_TRUE(killed->lackOfMemory);
  EXPECT_TRUE(killed->description.contains("lack of memory")) << killed->description.toStdString();
  EXPECT_FALSE(killed->description.contains("damaged")) << killed->description.toStdString();
  const auto again = check.problem(model);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->lackOfMemory);
  EXPECT_TRUE(again->description.contains("is damaged")) << "checked again: " << again->description.toStdString();
}

// A check that does not end is cut off at its bound, is not taken as the answer, and holds up
// no check of another model meanwhile.
TEST(SpeechModelCheck, AHangingCheckIsBoundedAndHoldsUpNoOther) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  installFakeModel(dir, "en-gb");
  const auto hanging = *SpeechModelCatalog(dir.path()).installedModel("en_GB");
  const auto debian = *SpeechModelCatalog().installedModel("en_US");
  // The first check of en_GB waits until the test releases it, the second never ends; every
  // other check is the helper's.
  const QString program = dir.filePath("check");
  const QString release = dir.filePath("release");
  ASSERT_TRUE(test::writeScript(program, QStringLiteral("#!/bin/sh\n"
                                "if [ \"$2\" = en_GB ]; then\n"
                                "  if mkdir \"%1\" 2>/dev/null; then while [ ! -e \"%2\" ]; do sleep 0.05; done\n"
                                "  elif mkdir \"%3\" 2>/dev/null; then exec sleep 600; fi\n"
                                "fi\n"
                                "exec \"%4\" \"$@\"\n")
                     .arg(dir.filePath("held"), release, dir.filePath("hung"), test::builtHelperProgram())));
  {
    // A bound never reached here: the held check ends only when released.
    SpeechModelCheck patient(program, std::chrono::minutes(10));
    auto held = std::async(std::launch::async, [&] { return patient.problem(hanging); });
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(dir.filePath("held")); }));
    auto other = std::async(std::launch::async, [&] { return patient.problem(debian); });
    // Generous, only to detect a hang: held up, it would wait for the release below.
    const auto otherEnded = other.wait_for(std::chrono::minutes(3));
    EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the held check still runs";
    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_EQ(otherEnded, std::future_status::ready) << "another model is checked without waiting for the held check";
    EXPECT_EQ(other.get(), std::nullopt);
    EXPECT_TRUE(held.get().has_value()) << "the released check is the helper's";
  }

  SpeechModelCheck check(program, std::chrono::seconds(4));
  auto cutOff = std::async(std::launch::async, [&] { return check.problem(hanging); });
  // The hung check sleeps for ten minutes: ending at all is ending at its bound (the wait only
  // detects a hang).
  ASSERT_EQ(cutOff.wait_for(std::chrono::minutes(3)), std::future_status::ready) << "the hanging check ends at its bound";
  const auto problem = cutOff.get();
  ASSERT_TRUE(problem.has_value());
  EXPECT_TRUE(problem->description.contains("did not load within 4 seconds")) << problem->description.toStdString();
  const auto again = check.problem(hanging);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->description.contains("is damaged")) << "an unfinished check is no answer: the next start checks again, "
                                             << again->description.toStdString();

  SpeechModelCheck missing(dir.filePath("no-such-program"));
  const auto unchecked = missing.problem(debian);
  ASSERT_TRUE(unchecked.has_value()) << "a model that could not be checked is not loaded";
  EXPECT_TRUE(unchecked->description.contains("cannot be checked")) << unchecked->description.toStdString();
}

// Quitting ends a check under way at once, although its bound is far off, and runs no other:
// the thread that quitting waits for is not held by a model load.
TEST(SpeechModelCheck, StoppingEndsTheCheckUnderWayAndRunsNoOther) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto debian = *SpeechModelCatalog().installedModel("en_US");
  const QString program = dir.filePath("check");
  const QString runs = dir.filePath("runs");
  ASSERT_TRUE(test::writeScript(program, QStringLiteral("#!/bin/sh\necho run >> \"%1\"\nexec sleep 600\n").arg(runs)));
  const auto runCount = [&] {
    QFile file(runs);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
  };
  SpeechModelCheck check(program);
  auto underWay = std::async(std::launch::async, [&] { return check.problem(debian); });
  ASSERT_TRUE(test::waitUntil([&] { return runCount() == 1; }));
  check.stop();
  // Generous, only to detect a hang: without the stop it would wait for the default bound.
  ASSERT_EQ(underWay.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the check under way ends";
  const auto problem = underWay.get();
  ASSERT_TRUE(problem.has_value()) << "a model whose check was cut short is not loaded";
  EXPECT_TRUE(problem->description.contains("quitting")) << problem->description.toStdString();
  const auto later = check.problem(debian);
  ASSERT_TRUE(later.has_value());
  EXPECT_TRUE(later->description.contains("quitting")) << later->description.toStdString();
  EXPECT_EQ(runCount(), 1) << "no check runs once stopped";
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
