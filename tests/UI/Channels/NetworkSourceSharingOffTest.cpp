#include "UI/Channels/AudioSourceOptionsView.h"
#include "UI/Channels/ChannelConfigurationView.h"
#include "UI/Channels/ChannelViewsTestSupport.h"
#include "UI/Channels/InspectorContainerView.h"
#include "UI/Channels/NetworkChannelSourceOptionsView.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::ChannelViewsFixture;

// While sharing is off a network channel's Source menu still shows what the channel follows,
// a discovered machine or a manual connection, and that sharing is off, as the options under
// it say; with sharing on again it shows the source as usual.
TEST(NetworkSourceMenu, WithSharingOffShowsTheChosenSourceAndThatSharingIsOff) {
  const DiscoveredService studio{QStringLiteral("M1"), QStringLiteral("Studio"), std::nullopt, QStringLiteral("127.0.0.1"),
                                 4000};
  NetworkChannelSource discovered(NetworkChannelSource::BonjourConnection{studio.id()});
  discovered.machineID = QStringLiteral("M1");
  discovered.machineName = QStringLiteral("Studio");
  const NetworkChannelSource manual(NetworkChannelSource::ManualConnection{QStringLiteral("192.0.2.7"), 4000});
  struct Case {
    const char* name;
    NetworkChannelSource source;
    const char* whileOff;
    const char* whileOn;
  };
  const Case cases[] = {
      {"a discovered machine", discovered, "Studio (Sharing Off)", "Studio"},
      {"a manual connection", manual, "Manual Connection (Sharing Off)", "Manual Connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelViewsFixture f;
    f.setSharing(false);
    f.discovery.publish({studio});
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = QStringLiteral("Followed");
    channel.source = c.source;
    f.setItems({channel});

    InspectorContainerView pane(f.data.get(), &f.viewModel, f.services());
    pane.resize(360, 700);
    pane.show();
    f.viewModel.setSelection(channel.id);
    ASSERT_NE(pane.channelForm(), nullptr);
    AudioSourceOptionsView* options = pane.channelForm()->sourceOptions();
    QComboBox* menu = options->sourcePicker();
    EXPECT_EQ(menu->currentText(), QString::fromLatin1(c.whileOff));
    EXPECT_GE(menu->currentIndex(), 0);
    EXPECT_TRUE(options->networkOptions()->disabledLabel()->isVisibleTo(&pane));

    f.setSharing(true);
    EXPECT_EQ(menu->currentText(), QString::fromLatin1(c.whileOn));
    EXPECT_FALSE(test::comboTexts(menu).join(u'|').contains(QStringLiteral("Sharing Off")));
  }
}

}  // namespace
}  // namespace quorvel
