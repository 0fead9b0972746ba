#include "UI/Sidebar/ChannelsOutlineModel.h"

#include "Transcript/Transcript.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

class QuittableSource : public SidebarDataSource {
 public:
  SessionConfiguration config;
  Transcript transcript;
  bool quitting = false;

  const SessionConfiguration& configuration() const override { return config; }
  void setConfiguration(const SessionConfiguration& configuration) override {
    config = configuration;
    emit configurationChanged();
  }
  TranscriptEntryService& entryService() override { return transcript.entryService(); }
  bool networkSharingEnabled() const override { return false; }
  std::vector<AudioDeviceDescriptor> inputDevices() const override { return {}; }
  void networkState(const QUuid&, std::function<void(NetworkConnectionState)> done) override {
    done(NetworkConnectionState::disconnected());
  }
  void consumerCount(const QUuid&, std::function<void(std::int64_t)> done) override { done(0); }
  void retryNetworkChannel(const QUuid&, std::function<void(std::optional<QString>)> done) override { done({}); }
  bool quitRequested() const override { return quitting; }
};

SessionConfiguration channels(qsizetype count) {
  QList<CommunicationItem> items;
  for (qsizetype i = 0; i < count; ++i) {
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = QStringLiteral("Channel %1").arg(i);
    items.append(channel);
  }
  SessionConfiguration configuration;
  configuration.setChannels(items);
  return configuration;
}

int rowsWithModels(const ChannelsOutlineModel& model) {
  int made = 0;
  for (int row = 0; row < model.rowCount(); ++row) made += model.rowModel(row) ? 1 : 0;
  return made;
}

// One turn of the event loop: the posted events queued so far.
void oneTurn() { QCoreApplication::sendPostedEvents(); }

constexpr qsizetype kSlice = ChannelsOutlineModel::kRowsPerSlice;

// Thousands of rows are listed at once; their models come a slice per turn of the event loop,
// so the loop (and a quit) never waits for all of them.
TEST(SidebarSlicing, RowModelsOfALargeConfigurationComeASliceAtATurn) {
  QuittableSource source;
  ChannelsOutlineModel model(&source);
  source.setConfiguration(channels(4 * kSlice + 1));
  EXPECT_EQ(model.rowCount(), 4 * kSlice + 1);
  EXPECT_EQ(rowsWithModels(model), kSlice);
  int turns = 0;
  while (model.isMakingRowModels() && turns < 100) {
    oneTurn();
    ++turns;
    EXPECT_EQ(rowsWithModels(model), std::min(model.rowCount(), int((turns + 1) * kSlice)));
  }
  EXPECT_EQ(turns, 4);
  EXPECT_EQ(rowsWithModels(model), model.rowCount());

  // An edit of one item makes that row's model again, at once; the others keep theirs.
  auto* kept = model.rowModel(0);
  auto* changed = model.rowModel(7);
  QList<CommunicationItem> items = source.config.channels();
  CommunicationChannel renamed = *items[7].channel();
  renamed.name = QStringLiteral("Renamed");
  items[7] = renamed;
  SessionConfiguration edited = source.config;
  edited.setChannels(items);
  source.setConfiguration(edited);
  EXPECT_FALSE(model.isMakingRowModels());
  EXPECT_EQ(model.rowModel(0), kept);
  ASSERT_NE(model.rowModel(7), nullptr);
  EXPECT_NE(model.rowModel(7), changed);
  EXPECT_EQ(model.rowModel(7)->item().channel()->name, QStringLiteral("Renamed"));
}

// Once the application is quitting, no row model is made any more: the quit starts after
// the slice under way.
TEST(SidebarSlicing, NoRowModelIsMadeOnceQuitting) {
  QuittableSource source;
  ChannelsOutlineModel model(&source);
  source.setConfiguration(channels(4 * kSlice));
  oneTurn();
  ASSERT_EQ(rowsWithModels(model), 2 * kSlice);
  source.quitting = true;
  test::spinEventLoop(20ms);
  EXPECT_EQ(rowsWithModels(model), 2 * kSlice);
  EXPECT_FALSE(model.isMakingRowModels());
  EXPECT_EQ(model.rowCount(), 4 * kSlice);
}

}  // namespace
}  // namespace quorvel
