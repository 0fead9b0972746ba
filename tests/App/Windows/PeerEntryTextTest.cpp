#include "ApplicationFixture.h"
#include "App/OtherMachine.h"
#include "CommonHelpers/UuidRawValue.h"
#include "UI/Transcript/TranscriptListModel.h"
#include "UI/Transcript/TranscriptView.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// What another machine says reaches the transcript with its lines, but a mark that reverses
// text ("gnp.exe" read as "exe.png") or a terminal code shows as a marked character, in the
// stored entry and in the row a person reads.
TEST(PeerEntryText, TheTranscriptShowsAPeersLinesWithoutControlsOrReversals) {
  Application a;
  const QUuid stageID = QUuid::createUuid();
  const auto port = freePort();
  OtherMachine other(stageID, port);
  ASSERT_TRUE(other.listening(port));

  auto settings = a.data().networkSettings();
  settings.enabled = true;
  settings.port = freePort();
  a.data().setNetworkSettings(settings);
  CommunicationChannel remote(QUuid::createUuid());
  remote.name = QStringLiteral("From the other machine");
  NetworkChannelSource source(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), port});
  source.channelID = UuidRawValue::toText(stageID);
  // As learned at an earlier connection: the channel is not restarted to store them.
  source.machineID = QStringLiteral("OTHER-MACHINE-ID");
  source.machineName = QStringLiteral("Other");
  source.channelName = other.stage.name;
  remote.source = source;
  a.data().modifyConfiguration([&](SessionConfiguration& configuration) { configuration.add(remote); });

  const QString sent = QStringLiteral("photo \u202Egnp.exe\r\nsecond line\x1b[31m\tred\u2066");
  const QString shown = QStringLiteral("photo \uFFFDgnp.exe\nsecond line\uFFFD[31m red\uFFFD");
  ASSERT_TRUE(waitUntil([&] {
    if (!a.transcriptOf(remote.id).isEmpty()) return true;
    other.say(sent);
    return false;
  }, 30s));
  EXPECT_EQ(a.transcriptOf(remote.id).first(), shown);

  MainWindow* window = a.mainWindow();
  ASSERT_NE(window, nullptr);
  auto* view = window->findChild<TranscriptView*>();
  ASSERT_NE(view, nullptr);
  TranscriptListModel* rows = view->model();
  ASSERT_TRUE(waitUntil([&] { return rows->rowCount() > 0; }, 30s));
  const QString row = rows->data(rows->index(0), Qt::DisplayRole).toString();
  EXPECT_EQ(row, shown);
  EXPECT_FALSE(row.contains(QChar(0x202E)));
}

}  // namespace
}  // namespace quorvel::test
