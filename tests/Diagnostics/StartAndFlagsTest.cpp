/*
 * Checks which diagnostics services start from the settings, how feature flags are looked up, and
 * how environment variables are read. The services register themselves in DiagnosticsClients,
 * which is shared by the whole process, so the fixture clears it after each test. Settings live in
 * an ini file in a temporary folder, and the tests write keys or flags there before they look at
 * what was registered.
 */
#include "Platform/Diagnostics/Diagnostics.h"
#include "Diagnostics/Features.h"
#include "Diagnostics/LaunchEnvironment.h"
#include "Diagnostics/DiagnosticsClients.h"
#include "Platform/Diagnostics/LocalAnalyticsClient.h"
#include "Platform/Diagnostics/LocalCrashReporter.h"
#include "Platform/Diagnostics/SettingsFeatureFlags.h"

#include <QTemporaryDir>

#include "Diagnostics/Printers.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Has the accepted form of a key: 32 hexadecimal digits in lower case. The malformed keys further
// down are made from it.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

class SettingsFixture : public ::testing::Test {
 protected:
  // Without this a provider started by one test would still answer in the next, and the test of
  // flags before the start would depend on the order of tests.
  void TearDown() override {
    DiagnosticsClients::setCrashReporter(nullptr);
    DiagnosticsClients::setAnalytics(nullptr);
    DiagnosticsClients::setFeatureFlags(nullptr);
  }
  // Each call opens a new object on the same file. That lets a test change a value while the
  // started provider holds an object of its own.
  std::unique_ptr<QSettings> settings() const {
    return std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  }
  QTemporaryDir dir;
};

using FeatureFlags = SettingsFixture;

TEST_F(FeatureFlags, EveryFlagIsOffBeforeTheProviderStarts) {
  // Without a provider the answer is off, although the same flag defaults to on once a provider
  // has started.
  EXPECT_FALSE(Features::isEnabled(Features::Flag::speechSynthesis));
}

TEST_F(FeatureFlags, SpeechSynthesisIsOnUnlessASettingTurnsItOff) {
  EXPECT_EQ(Features::flagKey(Features::Flag::speechSynthesis), QStringLiteral("speech-synthesis"));
  SettingsFeatureFlags::start(settings());
  EXPECT_TRUE(Features::isEnabled(Features::Flag::speechSynthesis));

  struct Case {
    QVariant stored;
    bool enabled;
  };
  // The text "false" counts as off, while a text that is no boolean leaves the flag at its
  // default, on.
  const Case cases[] = {{false, false}, {true, true}, {QStringLiteral("false"), false},
                        {QStringLiteral("garbage"), true}};
  for (const auto& c : cases) {
    settings()->setValue(QStringLiteral("featureFlags/speech-synthesis"), c.stored);
    // The provider was started before these values were written, so it has to look up the setting
    // on each query and not keep an earlier answer.
    EXPECT_EQ(Features::isEnabled(Features::Flag::speechSynthesis), c.enabled) << c.stored.toString().toStdString();
  }
}

TEST_F(FeatureFlags, UnknownKeysHaveNoValue) {
  const auto flags = SettingsFeatureFlags::start(settings());
  // An unknown key gives no value instead of false, so a caller can tell it from a flag that is
  // turned off.
  EXPECT_EQ(flags->boolValue(QStringLiteral("no-such-flag")), std::nullopt);
}

using DiagnosticsStart = SettingsFixture;

TEST_F(DiagnosticsStart, WithoutKeysBothServicesStayOff) {
  auto s = settings();
  Diagnostics::start(*s);
  EXPECT_EQ(DiagnosticsClients::crashReporter(), nullptr);
  EXPECT_EQ(DiagnosticsClients::analytics(), nullptr);
  EXPECT_EQ(DiagnosticsClients::featureFlags(), nullptr);  // never started by the facade
}

TEST_F(DiagnosticsStart, WithKeysStartsLocalServicesWithTheirOptions) {
  auto s = settings();
  s->setValue(QLatin1String(Diagnostics::kCrashReporterKeySetting), kKey);
  s->setValue(QLatin1String(Diagnostics::kAnalyticsTokenSetting), kKey);
  Diagnostics::start(*s);

  // The cast gives null both when nothing was registered and when another kind of reporter was, so
  // the assertion below covers both.
  auto reporter = std::dynamic_pointer_cast<LocalCrashReporter>(DiagnosticsClients::crashReporter());
  ASSERT_NE(reporter, nullptr);
  EXPECT_EQ(reporter->configuration().apiKey, kKey);
  EXPECT_FALSE(reporter->configuration().reportsAppHangs);
  EXPECT_FALSE(reporter->configuration().sendsTelemetry);
  auto analytics = std::dynamic_pointer_cast<LocalAnalyticsClient>(DiagnosticsClients::analytics());
  ASSERT_NE(analytics, nullptr);
  EXPECT_EQ(analytics->configuration().flushInterval, std::chrono::seconds(60));
  EXPECT_EQ(DiagnosticsClients::featureFlags(), nullptr);
}

TEST_F(DiagnosticsStart, MalformedKeysAreIgnored) {
  auto s = settings();
  // One key has the right length but upper-case letters, the other has 33 characters. Either fault
  // keeps its service from starting.
  s->setValue(QLatin1String(Diagnostics::kCrashReporterKeySetting), kKey.toUpper());
  s->setValue(QLatin1String(Diagnostics::kAnalyticsTokenSetting), kKey + QStringLiteral("0"));
  Diagnostics::start(*s);
  EXPECT_EQ(DiagnosticsClients::crashReporter(), nullptr);
  EXPECT_EQ(DiagnosticsClients::analytics(), nullptr);
}

TEST(LaunchEnvironmentTest, UnsetEmptyAndSetVariables) {
  const QString name = QStringLiteral("QUORVEL_DIAGNOSTICS_TEST_VARIABLE");
  // Removes a value that may have been inherited from the shell that runs the tests.
  qunsetenv(qPrintable(name));
  EXPECT_FALSE(LaunchEnvironment::contains(name));
  EXPECT_EQ(LaunchEnvironment::value(name), std::nullopt);

  qputenv(qPrintable(name), "");
  // A variable set to nothing still counts as present, and its value is an empty text, not a
  // missing one.
  EXPECT_TRUE(LaunchEnvironment::contains(name));
  EXPECT_EQ(LaunchEnvironment::value(name), QString());

  qputenv(qPrintable(name), "on");
  EXPECT_EQ(LaunchEnvironment::value(name), QStringLiteral("on"));
  qunsetenv(qPrintable(name));
}

}  // namespace
}  // namespace quorvel
