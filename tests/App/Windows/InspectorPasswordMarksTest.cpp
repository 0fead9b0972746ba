// The marks beside a network channel's passwords in the main window's inspector, against a
// real sharing server on loopback.
#include "ApplicationFixture.h"
#include "NetworkBroadcast/SharingTestSupport.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"
#include "UI/Channels/NetworkChannelSourceOptionsView.h"
#include "UI/Helpers/SensitiveTextField.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// What a mark shows a person: nothing (hidden or empty), a check mark (true) or a cross (false).
std::optional<bool> shownMark(const QLabel* mark) {
  if (!mark->isVisible() || mark->pixmap().isNull() || !mark->property("valid").isValid()) return std::nullopt;
  return mark->property("valid").toBool();
}

std::string said(std::optional<bool> mark) { return !mark ? "no mark" : *mark ? "a check mark" : "a cross"; }

class InspectorPasswordMarks : public ::testing::Test {
 protected:
  ActorRuntime runtime{2};
  ActorRuntime::Strand strand = runtime.makeStrand();
  std::shared_ptr<TranscriptBroadcastServer> server;
  int port = 0;

  void SetUp() override {
    port = startLoopbackSharingServer(strand, server, {{"locked", "Locked Channel", "de_DE", std::string("channel-pw")}}, {},
                                      "machine-pw");
    ASSERT_GT(port, 0);
  }

  void TearDown() override { stopLoopbackSharingServer(strand, server); }

  // A channel listening to the locked channel of the machine on loopback, with these passwords stored.
  CommunicationChannel listening(const QString& name, const QString& channelPassword) const {
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = name;
    NetworkChannelSource source(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(port)});
    source.machinePassword = QStringLiteral("machine-pw");
    source.channelID = QStringLiteral("locked");
    source.channelName = QStringLiteral("Locked Channel");
    source.channelPassword = channelPassword;
    channel.source = source;
    return channel;
  }
};

// The network options the inspector shows now.
NetworkChannelSourceOptionsView* shownOptions(MainWindow* main) {
  for (auto* options : main->findChildren<NetworkChannelSourceOptionsView*>())
    if (options->isVisible()) return options;
  return nullptr;
}

// Opening the inspector of a channel checks its stored passwords with the machine and marks
// them, with no edit; a corrected password turns its mark once its check answers, no mark going
// empty meanwhile; the marks show again when the inspector comes back to the channel.
TEST_F(InspectorPasswordMarks, StoredPasswordsAreMarkedWhenTheInspectorOpens) {
  Application a;
  NetworkSettings sharing = a.data().networkSettings();
  sharing.enabled = true;
  sharing.interface = QStringLiteral("lo");
  sharing.port = freePort();
  a.data().setNetworkSettings(sharing);
  const CommunicationChannel right = listening(QStringLiteral("Right"), QStringLiteral("channel-pw"));
  const CommunicationChannel wrong = listening(QStringLiteral("Wrong"), QStringLiteral("not-it"));
  a.data().modifyConfiguration([&](SessionConfiguration& configuration) {
    configuration.add(right);
    configuration.add(wrong);
  });
  MainWindow* main = a.mainWindow();
  ASSERT_TRUE(main);
  main->viewModel().setShowInspector(true);
  ASSERT_TRUE(bringToFront(main));

  // The marks of the channel the inspector shows, once both are what `expected` says.
  auto marksBecome = [&](std::optional<bool> machine, std::optional<bool> channel, const char* when) {
    NetworkChannelSourceOptionsView* options = nullptr;
    const bool shown = waitUntil([&] {
      options = shownOptions(main);
      return options && shownMark(options->machinePasswordMark()) == machine &&
             shownMark(options->channelPasswordMark()) == channel;
    }, 30s);
    EXPECT_TRUE(shown) << when << ": the machine password shows "
                       << (options ? said(shownMark(options->machinePasswordMark())) : "no inspector")
                       << " and the channel password "
                       << (options ? said(shownMark(options->channelPasswordMark())) : "no inspector") << ", not "
                       << said(machine) << " and " << said(channel);
    return options;
  };

  main->viewModel().setSelection(right.id);
  marksBecome(true, true, "opening a channel whose stored passwords are right");
  main->viewModel().setSelection(wrong.id);
  NetworkChannelSourceOptionsView* options = marksBecome(true, false, "opening a channel with a wrong channel password");
  ASSERT_TRUE(options);

  QLineEdit* field = options->channelPasswordField()->lineEdit();
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("channel-pw"));
  // The edit asks for a check and changes no mark itself: the marks say what the last check
  // found until the new one answers, and then what it found.
  EXPECT_EQ(shownMark(options->machinePasswordMark()), true);
  EXPECT_EQ(shownMark(options->channelPasswordMark()), false) << "the edit itself made the cross "
                                                               << said(shownMark(options->channelPasswordMark()));
  bool emptied = false;
  EXPECT_TRUE(waitUntil([&] {
    emptied = emptied || !shownMark(options->machinePasswordMark()) || !shownMark(options->channelPasswordMark());
    return shownMark(options->channelPasswordMark()) == true;
  }, 30s)) << "the corrected channel password shows " << said(shownMark(options->channelPasswordMark()));
  EXPECT_FALSE(emptied) << "a mark went empty while the corrected password was checked";
  marksBecome(true, true, "after the channel password was corrected");
  for (const auto& channel : a.data().configuration().communicationChannels())
    if (channel.id == wrong.id)
      EXPECT_EQ(std::get<NetworkChannelSource>(channel.source).channelPassword, QStringLiteral("channel-pw"));

  main->viewModel().setSelection(right.id);
  marksBecome(true, true, "back on the first channel");
  main->viewModel().setSelection(wrong.id);
  marksBecome(true, true, "back on the corrected channel");
}

}  // namespace
}  // namespace quorvel::test
