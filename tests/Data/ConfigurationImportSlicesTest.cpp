#include "DataTestSupport.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Delivers the posted events queued so far, once: one turn of the event loop.
void oneTurn() { QCoreApplication::sendPostedEvents(); }

QByteArray channelsJson(qsizetype count) {
  QByteArray json = R"({"name":"Large","channels":[)";
  for (qsizetype i = 0; i < count; ++i) json += (i ? "," : "") + QByteArray(R"({"name":"c","channel":{}})");
  return json + "]}";
}

// A file opened from disk is applied a slice per turn; a quit between any two slices appends
// nothing and leaves the active configuration as it was.
TEST(ConfigurationImportSlices, AQuitBetweenSlicesOfAnOpenedFileStoresNothing) {
  for (int turnsBeforeQuit = 0; turnsBeforeQuit <= 2; ++turnsBeforeQuit) {
    SCOPED_TRACE(turnsBeforeQuit);
    test::ControllerHarness harness;
    bool quitting = false;
    auto services = harness.services();
    services.quitRequested = [&] { return quitting; };
    auto controller = std::make_unique<DataController>(std::move(services));
    SessionConfiguration stored;
    stored.setName(QStringLiteral("Stored"));
    controller->setConfiguration(stored);
    test::spinEventLoop(20ms);
    const auto configurations = controller->configurations();
    const auto active = controller->configuration();

    const auto path = harness.dir.filePath(QStringLiteral("Large.qvconfig"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(channelsJson(2000));
    file.close();
    ASSERT_TRUE(controller->importConfiguration(path).has_value());
    for (int turn = 0; turn < turnsBeforeQuit; ++turn) oneTurn();
    EXPECT_EQ(controller->configurations(), configurations) << "appended before the last slice";
    quitting = true;
    test::spinEventLoop(100ms);
    EXPECT_EQ(controller->configurations(), configurations);
    EXPECT_EQ(controller->configuration(), active);
  }
}

TEST(ConfigurationImportSlices, AnOpenedFileLeftToRunIsAppendedAndActivatedWhole) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  const auto before = controller->configurations().size();
  ASSERT_TRUE(controller->importConfiguration(channelsJson(2000), QStringLiteral("Opened")).has_value());
  oneTurn();
  EXPECT_EQ(controller->configurations().size(), before);  // stored in the last slice only
  ASSERT_TRUE(test::waitUntil([&] { return controller->configuration().name() == QStringLiteral("Opened"); }));
  EXPECT_EQ(controller->configuration().channels().size(), 2000);
  ASSERT_EQ(controller->configurations().size(), before + 1);
  EXPECT_EQ(controller->configurations().last(), controller->configuration());
}

}  // namespace
}  // namespace quorvel
