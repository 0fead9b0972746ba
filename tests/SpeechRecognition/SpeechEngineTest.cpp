/*
 * Checks how a speech engine is read from an identifier, stored and restored, chosen by default
 * and turned into a recogniser, along with the text forms and equality of configurations and
 * results. What the machine can do is passed in through two constant capability sets, so one run
 * covers a system that offers apple26 and one that does not. The tests share no other state and
 * need no order.
 */
#include "Platform/Speech/ModelAssetInventory.h"
#include "SpeechRecognition/Apple26SpeechRecognizer.h"
#include "SpeechRecognition/AppleSpeechRecognizer.h"
#include "SpeechRecognition/SpeechEngine.h"
#include "SpeechRecognition/SpeechRecognizerConfiguration.h"
#include "SpeechRecognition/SpeechRecognizerFactory.h"
#include "SpeechRecognition/SpeechRecognizerResult.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {
const SystemCapabilities kLinux;
// The false first override gives a system without apple26, on which the tests below expect a
// fallback to apple.
const SystemCapabilities kOlderSystem(SystemCapabilities::Overrides{false, std::nullopt, std::nullopt, std::nullopt});
}  // namespace

TEST(SpeechEngine, IdentifiersParseExactly) {
  // Matching is exact and case-sensitive: "apple-26" alone gives apple26, while a near miss or an
  // empty string ends as apple rather than as an error.
  const std::vector<std::pair<QString, SpeechEngine>> cases = {
      {"apple", SpeechEngine::apple()},          {"apple-26", SpeechEngine::apple26(true)},
      {"Apple", SpeechEngine::apple()},          {"APPLE-26", SpeechEngine::apple()},
      {"", SpeechEngine::apple()},               {"apple26", SpeechEngine::apple()},
  };
  for (const auto& [identifier, engine] : cases) {
    EXPECT_EQ(SpeechEngine::fromIdentifier(identifier), engine) << identifier.toStdString();
  }
  EXPECT_EQ(SpeechEngine::apple26(false).identifier(), "apple-26");
  // The identifier does not carry the flag, so apple26(false) goes out as "apple-26" and comes
  // back as apple26(true). The persisted form tested below does keep it.
  EXPECT_EQ(SpeechEngine::fromIdentifier(SpeechEngine::apple26(false).identifier()), SpeechEngine::apple26(true));
  EXPECT_EQ(SpeechEngine::apple().identifier(), "apple");
  EXPECT_TRUE(SpeechEngine::apple().requiresSubprocess());
  EXPECT_FALSE(SpeechEngine::apple26(false).requiresSubprocess());
  EXPECT_NE(SpeechEngine::apple26(false), SpeechEngine::apple26(true));
}

TEST(SpeechEngine, DefaultsFollowTheSystem) {
  EXPECT_EQ(SpeechEngine::defaultEngine(kLinux), SpeechEngine::apple26(true));
  EXPECT_EQ(SpeechEngine::availableEngines(kLinux),
            (std::vector<SpeechEngine>{SpeechEngine::apple(), SpeechEngine::apple26(true)}));
  EXPECT_EQ(SpeechEngine::defaultEngine(kOlderSystem), SpeechEngine::apple());
  EXPECT_EQ(SpeechEngine::availableEngines(kOlderSystem), (std::vector<SpeechEngine>{SpeechEngine::apple()}));
}

TEST(SpeechEngine, PersistedForm) {
  using Type = PersistedSpeechEngine::Type;
  for (const auto& engine : {SpeechEngine::apple(), SpeechEngine::apple26(true), SpeechEngine::apple26(false)}) {
    EXPECT_EQ(SpeechEngine::fromPersisted(engine.persisted(), kLinux), engine) << engine.name().toStdString();
  }
  EXPECT_EQ(SpeechEngine::apple26(false).persisted(), (PersistedSpeechEngine{Type::apple26, false}));
  // With nothing stored, the system's default applies and the false beside unset is ignored, hence
  // apple26(true) here.
  EXPECT_EQ(SpeechEngine::fromPersisted({Type::unset, false}, kLinux), SpeechEngine::apple26(true));
  EXPECT_EQ(SpeechEngine::fromPersisted({Type::unset, false}, kOlderSystem), SpeechEngine::apple());
  // A stored choice that the system cannot run gives way to apple.
  EXPECT_EQ(SpeechEngine::fromPersisted({Type::apple26, false}, kOlderSystem), SpeechEngine::apple());
}

TEST(SpeechRecognizerConfiguration, DescriptionAndEquality) {
  EXPECT_EQ(SpeechRecognizerConfiguration("dev1", 2, QString("en_US"), SpeechEngine::apple()).description(),
            "dev1-2-en_US-apple");
  const SpeechRecognizerConfiguration noLocale("dev1", 0, std::nullopt, SpeechEngine::apple26(false));
  // Split at the hyphens, the text gives "dev1", "0" and "default", so index 2 is the locale as
  // long as the device name holds no hyphen.
  EXPECT_EQ(noLocale.description().split('-').at(2), "default");
  EXPECT_EQ(noLocale.description(), "dev1-0-default-apple26(Apple26(etiquetteReplacements: false))");
  auto flagged = noLocale;
  flagged.speechEngine = SpeechEngine::apple26(true);
  EXPECT_NE(flagged, noLocale);
}

TEST(SpeechRecognizerResult, Description) {
  EXPECT_EQ((SpeechRecognizerResult{false, 12.5, "hello"}.description()), "[12.5 : false] hello");
  EXPECT_EQ((SpeechRecognizerResult{true, 12.0, "hi"}.description()), "[12.0 : true] hi");
  // A timestamp of this size must appear in plain decimals, neither in exponent form nor with its
  // fraction rounded away.
  EXPECT_EQ((SpeechRecognizerResult{false, 1700000000.25, "x"}.description()), "[1700000000.25 : false] x");
}

TEST(SpeechRecognizerFactory, ChoosesTheRecogniserByEngineAndSystem) {
  ActorRuntime runtime(1);
  struct Case {
    SpeechEngine engine;
    SystemCapabilities system;
    bool inProcess;
  };
  const std::vector<Case> cases = {
      {SpeechEngine::apple(), kLinux, false},
      {SpeechEngine::apple26(true), kLinux, true},
      {SpeechEngine::apple26(false), kLinux, true},
      {SpeechEngine::apple26(true), kOlderSystem, false},
  };
  for (const auto& c : cases) {
    auto environment = SpeechRecognizerEnvironment::make(runtime, nullptr, c.system);
    auto recognizer = makeSpeechRecognizer(c.engine, environment);
    EXPECT_EQ(dynamic_cast<Apple26SpeechRecognizer*>(recognizer.get()) != nullptr, c.inProcess)
        << c.engine.name().toStdString();
    // Checking both casts also catches a null or a third type: both would then be false, which
    // cannot match inProcess and its opposite.
    EXPECT_EQ(dynamic_cast<AppleSpeechRecognizer*>(recognizer.get()) != nullptr, !c.inProcess);
    EXPECT_EQ(supportedLocales(c.engine, *environment), (std::set<QString>{"en_US"}));
  }
}

TEST(Apple26SpeechRecognizer, EtiquetteReplacementsFollowTheEngine) {
  EXPECT_TRUE(Apple26SpeechRecognizer::usesEtiquetteReplacements(SpeechEngine::apple26(true)));
  EXPECT_FALSE(Apple26SpeechRecognizer::usesEtiquetteReplacements(SpeechEngine::apple26(false)));
  // An engine without the flag counts as having replacements on.
  EXPECT_TRUE(Apple26SpeechRecognizer::usesEtiquetteReplacements(SpeechEngine::apple()));
}
