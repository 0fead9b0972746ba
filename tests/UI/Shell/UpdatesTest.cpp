/*
 * Drives the update manager, its settings page and its menu command against an updater whose
 * answers the tests set by hand. Requests pass from the page or menu through the manager to the
 * fake, which only records them; results travel back when a test emits the fake's signals itself.
 * Found updates and finished cycles are awaited with waitUntil, while state that follows a call
 * directly is asserted at once. Two tests use LocalSoftwareUpdater instead, to pin what remains
 * usable when no check can start.
 */
#include "ShellTestSupport.h"
#include "UI/Shell/LocalSoftwareUpdater.h"
#include "UI/Shell/MainSceneCommands.h"
#include "UI/Shell/UpdateManager.h"
#include "UI/Shell/UpdateSettingsView.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// Stores what it is told in public fields. A check started here never ends by itself: the test
// must emit validUpdateFound or updateCycleFinished. Starting one also leaves canCheck alone, so a
// second check can follow.
class FakeUpdater : public SoftwareUpdater {
 public:
  bool canCheck = true;
  std::optional<QDateTime> lastCheck;
  bool checks = false;
  bool downloads = false;
  int resets = 0;
  int checksStarted = 0;

  tl::expected<void, QString> start() override { return {}; }
  bool canCheckForUpdates() const override { return canCheck; }
  std::optional<QDateTime> lastUpdateCheckDate() const override { return lastCheck; }
  bool automaticallyChecksForUpdates() const override { return checks; }
  void setAutomaticallyChecksForUpdates(bool enabled) override { checks = enabled; }
  bool automaticallyDownloadsUpdates() const override { return downloads; }
  void setAutomaticallyDownloadsUpdates(bool enabled) override { downloads = enabled; }
  void resetUpdateCycleAfterShortDelay() override { ++resets; }
  void checkForUpdates() override { ++checksStarted; }
  // Goes through the inherited allowedChannels(), so the tests see the set that the manager's
  // current channel leads to.
  QSet<QString> askAllowedChannels() const { return allowedChannels(); }
  // Stores the value before emitting, so a slot that asks canCheckForUpdates() during the signal
  // gets the new answer. Assigning canCheck directly would tell no listener.
  void setCanCheck(bool value) {
    canCheck = value;
    emit canCheckForUpdatesChanged();
  }
};

// The manager is handed the fake, and updater is only a borrowed pointer to it, for use while the
// manager lives. Being declared last, the manager is destroyed before the harness.
struct UpdatesFixture {
  ShellHarness harness;
  FakeUpdater* updater = nullptr;
  std::unique_ptr<UpdateManager> manager;

  explicit UpdatesFixture(std::optional<QString> stored = std::nullopt) {
    // Written before the manager is built, so the value is there however early it is read. With
    // nullopt the key stays absent.
    if (stored) harness.settings->setValue(UpdateManager::kChannelKey, *stored);
    auto fake = std::make_unique<FakeUpdater>();
    // Must be taken before the move, which leaves fake null.
    updater = fake.get();
    manager = std::make_unique<UpdateManager>(std::move(fake), harness.settings);
  }
};

TEST(UpdateManager, TheStoredChannelIsBetaOnlyWhenExactlyBeta) {
  struct Case {
    std::optional<QString> stored;
    UpdateChannel channel;
    QSet<QString> allowed;
  };
  // The match is case-sensitive: "Beta" counts as stable. Stable gives an empty set, not one that
  // names it.
  for (const auto& c : {Case{std::nullopt, UpdateChannel::stable, {}}, Case{QStringLiteral("Beta"), UpdateChannel::stable, {}},
                        Case{QStringLiteral("beta"), UpdateChannel::beta, {QStringLiteral("beta")}}}) {
    UpdatesFixture f(c.stored);
    EXPECT_EQ(f.manager->channel(), c.channel);
    EXPECT_EQ(f.updater->askAllowedChannels(), c.allowed);
    // Reading an absent channel must not write the default back.
    if (!c.stored) EXPECT_FALSE(f.harness.settings->contains(UpdateManager::kChannelKey));
  }
}

TEST(UpdateManager, ChangingTheChannelStoresItAndResetsTheCycleOnce) {
  UpdatesFixture f;
  LogCapture log("Update Manager");
  // Setting the channel already in force does nothing: no reset, and no key written, so stable
  // stays implied by its absence.
  f.manager->setChannel(UpdateChannel::stable);
  EXPECT_EQ(f.updater->resets, 0);
  EXPECT_FALSE(f.harness.settings->contains(UpdateManager::kChannelKey));
  f.manager->setChannel(UpdateChannel::beta);
  EXPECT_EQ(f.harness.settings->value(UpdateManager::kChannelKey).toString(), QStringLiteral("beta"));
  EXPECT_EQ(f.updater->resets, 1);
  EXPECT_TRUE(log.contains("Update channel changed to beta"));
  EXPECT_EQ(f.updater->askAllowedChannels(), QSet<QString>{QStringLiteral("beta")});
}

TEST(UpdateManager, ACheckRunsOnlyWhenAllowedAndEndsWithTheOutcome) {
  UpdatesFixture f;
  // A refused check must not set the checking flag either, since no cycle would follow to clear
  // it.
  f.updater->setCanCheck(false);
  f.manager->checkForUpdates();
  EXPECT_EQ(f.updater->checksStarted, 0);
  EXPECT_FALSE(f.manager->isCheckingForUpdates());

  f.updater->setCanCheck(true);
  f.manager->checkForUpdates();
  EXPECT_EQ(f.updater->checksStarted, 1);
  EXPECT_TRUE(f.manager->isCheckingForUpdates());
  emit f.updater->validUpdateFound(UpdateItem{QStringLiteral("45"), QStringLiteral("1.2"), std::nullopt, false});
  // Set before the cycle ends, so the date is in place whenever the manager reads it in response.
  f.updater->lastCheck = QDateTime::currentDateTimeUtc();
  emit f.updater->updateCycleFinished(QStringLiteral("ignored"));
  // Waits for both results, and asserts, because the next line dereferences the optional.
  ASSERT_TRUE(waitUntil([&] { return !f.manager->isCheckingForUpdates() && f.manager->availableUpdate(); }));
  EXPECT_EQ(f.manager->availableUpdate()->displayVersion, QStringLiteral("1.2"));
  EXPECT_EQ(f.manager->lastUpdateCheckDate(), f.updater->lastCheck);

  // A new check clears the earlier find at once.
  f.manager->checkForUpdates();
  EXPECT_FALSE(f.manager->availableUpdate());
}

// Starting succeeds even though no check can run. The automatic check preference is still kept,
// and turning it on leaves downloads off.
TEST(UpdateManager, TheShippedUpdaterNeverChecks) {
  ShellHarness harness;
  UpdateManager manager(std::make_unique<LocalSoftwareUpdater>(harness.settings), harness.settings);
  EXPECT_TRUE(manager.start());
  EXPECT_FALSE(manager.canCheckForUpdates());
  manager.checkForUpdates();
  EXPECT_FALSE(manager.isCheckingForUpdates());
  manager.setAutomaticChecksEnabled(true);
  EXPECT_TRUE(manager.automaticChecksEnabled());
  EXPECT_FALSE(manager.automaticDownloadsEnabled());
}

TEST(UpdateSettingsPage, FollowsTheManager) {
  UpdatesFixture f;
  UpdateSettingsView page(*f.manager);
  // A child of a hidden widget reports isVisible() as false, so without this the hidden-line
  // checks below would pass for any page.
  page.show();
  EXPECT_TRUE(page.stableButton()->isChecked());
  EXPECT_EQ(page.channelLine()->text(), QStringLiteral("Receive only stable releases"));
  EXPECT_EQ(page.checkButton()->text(), QStringLiteral("Check for Updates"));
  EXPECT_TRUE(page.checkButton()->isEnabled());
  EXPECT_FALSE(page.lastCheckedLine()->isVisible());
  EXPECT_FALSE(page.availableUpdateSection()->isVisible());

  page.betaButton()->click();
  EXPECT_EQ(f.manager->channel(), UpdateChannel::beta);
  EXPECT_EQ(page.channelLine()->text(), QStringLiteral("Receive stable and beta releases"));

  page.checkButton()->click();
  EXPECT_EQ(page.checkButton()->text(), QStringLiteral("Checking…"));
  // The fake still answers that it can check, so it is the running check that disables the button.
  EXPECT_FALSE(page.checkButton()->isEnabled());

  // Build and display version are both "1.3", so no build line appears. There is no URL, so no
  // notes link, and the final true goes with a hidden install button.
  emit f.updater->validUpdateFound(UpdateItem{QStringLiteral("1.3"), QStringLiteral("1.3"), std::nullopt, true});
  ASSERT_TRUE(waitUntil([&] { return page.availableUpdateSection()->isVisible(); }));
  EXPECT_EQ(page.availableTitle()->text(), QStringLiteral("Version 1.3 is available"));
  EXPECT_FALSE(page.buildLine()->isVisible());
  EXPECT_FALSE(page.installButton()->isVisible());
  EXPECT_FALSE(page.releaseNotesLink()->isVisible());

  f.manager->checkForUpdates();
  emit f.updater->validUpdateFound(
      UpdateItem{QStringLiteral("46"), QStringLiteral("1.3"), QUrl(QStringLiteral("https://example.org/notes")), false});
  // The first item never showed this button, so waiting on it proves that the second item has
  // arrived.
  ASSERT_TRUE(waitUntil([&] { return page.installButton()->isVisible(); }));
  EXPECT_EQ(page.buildLine()->text(), QStringLiteral("Build 46"));
  EXPECT_TRUE(page.releaseNotesLink()->isVisible());

  EXPECT_FALSE(page.unavailableLine()->isVisible());
  EXPECT_TRUE(page.automaticUpdatesHelp()->text().contains(QStringLiteral("install silently")));
  page.automaticDownloads()->click();
  EXPECT_TRUE(f.updater->downloads);

  f.updater->setCanCheck(false);
  EXPECT_EQ(page.checkButton()->text(), QStringLiteral("Check for Updates"));
  EXPECT_FALSE(page.checkButton()->isEnabled());
}

// What the shipped updater (no feed) shows: why nothing can be checked, and that nothing installs.
TEST(UpdateSettingsPage, WithoutAFeedThePageSaysUpdatesComeWithTheSystemsPackages) {
  // Declared first so that the directory outlives the settings file inside it.
  QTemporaryDir dir;
  auto settings = std::make_shared<QSettings>(dir.filePath(QStringLiteral("u.ini")), QSettings::IniFormat);
  UpdateManager manager(std::make_unique<LocalSoftwareUpdater>(settings), settings);
  ASSERT_TRUE(manager.start());
  UpdateSettingsView page(manager);
  page.show();
  EXPECT_FALSE(page.checkButton()->isEnabled());
  EXPECT_TRUE(page.unavailableLine()->isVisible());
  EXPECT_EQ(page.unavailableLine()->text(), UpdateSettingsView::kNoFeedText);
  EXPECT_EQ(page.checkButton()->toolTip(), UpdateSettingsView::kNoFeedText);
  EXPECT_FALSE(page.automaticUpdatesHelp()->text().contains(QStringLiteral("silently")));
  EXPECT_TRUE(page.automaticUpdatesHelp()->text().contains(QStringLiteral("system's packages")));
  // The automatic switches could change nothing: unavailable, with the same reason.
  const bool checks = manager.automaticChecksEnabled();
  for (QCheckBox* automatic : {page.automaticChecks(), page.automaticDownloads()}) {
    EXPECT_FALSE(automatic->isEnabled()) << automatic->text().toStdString();
    EXPECT_EQ(automatic->toolTip(), UpdateSettingsView::kNoFeedText);
  }
  // Sends a mouse event to the disabled box, then compares with the value read beforehand, so the
  // test holds for either default.
  QTest::mouseClick(page.automaticChecks(), Qt::LeftButton);
  EXPECT_EQ(manager.automaticChecksEnabled(), checks);
}

TEST(UpdateSettingsPage, TheMenuCommandFollowsWhetherACheckMayStart) {
  UpdatesFixture f;
  ShellHarness harness;
  DataController data(harness.services());
  MainSceneCommands commands(MainSceneCommands::Dependencies{&data, nullptr, {}, {}, [](const QUrl&) {}},
                             [] { return std::optional<FocusedWindow>(); });
  auto* check = commands.action(QStringLiteral("Check for Updates..."));
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->isEnabled());
  // The action takes the manager's present state at once; the fake has emitted nothing yet.
  commands.setUpdateManager(f.manager.get());
  EXPECT_TRUE(check->isEnabled());
  check->trigger();
  EXPECT_EQ(f.updater->checksStarted, 1);
  f.updater->setCanCheck(false);
  EXPECT_FALSE(check->isEnabled());
}

}  // namespace
}  // namespace quorvel::test
