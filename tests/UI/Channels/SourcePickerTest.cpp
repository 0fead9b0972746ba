/*
 * Drives the widgets that choose where a channel gets its audio, first the input picker on its own
 * and then the whole channel form, and checks what ends up stored. The standalone tests bind the
 * view to a plain struct, so a pick shows up as a changed value and a write count. The form tests
 * store channels in the fixture, open a form on one of them, and act through the combo box, the
 * switches and the dialog buttons. They then read the stored channels back by position with
 * channelAt, so the order given to setItems matters.
 */
#include "UI/Channels/AudioLevelIndicatorView.h"
#include "UI/Channels/AudioSourceOptionsView.h"
#include "UI/Channels/ChannelConfigurationView.h"
#include "UI/Channels/LocalAudioSourceOptionsView.h"
#include "UI/Channels/NetworkChannelSourceOptionsView.h"
#include "UI/Channels/ChannelViewsTestSupport.h"
#include "UI/Channels/ItemHandle.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::ChannelViewsFixture;
using test::comboTexts;
using test::device;
using test::input;

// ---- input channel choice

struct LocalHost {
  LocalAudioSource source;
  int writes = 0;
  // The getter and setter capture this, so the host must stay where it was built. The two members
  // above come first because they have to exist before the view, which holds a binding to them.
  LocalAudioSourceOptionsView view{Binding<LocalAudioSource>([this] { return source; },
                                                             [this](const LocalAudioSource& value) {
                                                               source = value;
                                                               // Counts setter calls and not changes of value, so a
                                                               // write of an equal value would still be noticed.
                                                               ++writes;
                                                             })};
};

TEST(LocalAudioSourceOptions, ShowsNothingWithoutADeviceAndAMessageForADeviceWithoutInputs) {
  LocalHost host;
  host.view.refresh();
  host.view.show();
  // Either way of being absent passes: the picker is hidden itself, or something between it and
  // the view is.
  EXPECT_TRUE(host.view.channelPicker()->isHidden() || !host.view.channelPicker()->isVisibleTo(&host.view));
  EXPECT_FALSE(host.view.noChannelsMessage()->isVisibleTo(&host.view));

  host.source.device = device(QStringLiteral("d"), QStringLiteral("Desk"), {});
  // Input 3 is stored although the device lists no inputs at all. The refresh has to show the
  // message and still leave this choice alone, which the last check of the test confirms.
  host.source.channel = input(3);
  host.view.refresh();
  EXPECT_TRUE(host.view.noChannelsMessage()->isVisibleTo(&host.view));
  EXPECT_EQ(host.view.noChannelsMessage()->text(), QStringLiteral("Selected device has no available input channels"));
  EXPECT_FALSE(host.view.channelPicker()->isVisibleTo(&host.view));
  EXPECT_EQ(host.source.channel, input(3));
}

TEST(LocalAudioSourceOptions, EntriesAndPicks) {
  LocalHost host;
  host.source.device = device(QStringLiteral("d"), QStringLiteral("Desk"),
                              {input(0, QStringLiteral("L"), 0), input(1, QStringLiteral("R"), 1), input(2)});
  host.view.refresh();
  // Entries show the input number plus one, so inputs 0, 1 and 2 read 1, 2 and 3, and the names L
  // and R do not appear. Select Channel is present while nothing is chosen and is gone after the
  // first pick.
  EXPECT_EQ(comboTexts(host.view.channelPicker()),
            (QStringList{QStringLiteral("Select Channel"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
  EXPECT_EQ(host.view.channelPicker()->currentIndex(), 0);

  host.view.pick(1);
  EXPECT_EQ(host.source.channel, input(1, QStringLiteral("R"), 1));
  EXPECT_EQ(comboTexts(host.view.channelPicker()), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));

  // Picking the chosen entry again writes nothing; a stale name is replaced by the device's.
  const int writes = host.writes;
  host.view.pick(1);
  EXPECT_EQ(host.writes, writes);
  // Only the name differs from the device's input here. Comparing by number alone would take 1 for
  // the same choice, skip the write and leave the old name stored.
  host.source.channel = input(1, QStringLiteral("old"), 1);
  host.view.pick(1);
  EXPECT_EQ(host.source.channel, input(1, QStringLiteral("R"), 1));

  host.view.pick(std::nullopt);
  EXPECT_FALSE(host.source.channel.has_value());
}

TEST(LocalAudioSourceOptions, AnInputTheDeviceNoLongerListsStaysChosenAsUnavailable) {
  LocalHost host;
  host.source.device = device(QStringLiteral("d"), QStringLiteral("Desk"), {input(0), input(1)});
  // The device lists inputs 0 and 1, so input 5 gets an entry of its own at the top, labelled 5 +
  // 1 = 6. Sharing and the password are set so that the later pick can show that it replaces the
  // input and leaves them as they were.
  host.source.channel = input(5);
  host.source.shareOnNetwork = true;
  host.source.channelPassword = QStringLiteral("pw");
  host.view.refresh();
  auto* picker = host.view.channelPicker();
  EXPECT_EQ(comboTexts(picker), (QStringList{QStringLiteral("6 (Unavailable)"), QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(picker->currentIndex(), 0);
  EXPECT_TRUE(picker->itemData(0, Qt::FontRole).value<QFont>().italic());
  host.view.pick(0);
  EXPECT_EQ(host.source.channel, input(0));
  EXPECT_TRUE(host.source.shareOnNetwork);
  EXPECT_EQ(host.source.channelPassword, QStringLiteral("pw"));
  // The stored input is now one the device lists, so the extra entry goes and the list shrinks
  // from three to two.
  EXPECT_EQ(comboTexts(picker), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

// ---- source picker inside the inspector's channel form

class SourcePickerTest : public ::testing::Test {
 protected:
  ChannelViewsFixture f;
  // Both desks have inputs numbered 0 and 1, but input 1 differs in its name and last value (B2
  // with 1, two with 4). This lets a test tell an input taken from the new device from one merely
  // carried over.
  AudioDeviceDescriptor deskA = device(QStringLiteral("a"), QStringLiteral("Desk A"), {input(0), input(1, QStringLiteral("B2"), 1)});
  AudioDeviceDescriptor deskB = device(QStringLiteral("b"), QStringLiteral("Desk B"), {input(0), input(1, QStringLiteral("two"), 4)});
  // Declared after the fixture so that it is destroyed first: the form is given a plain pointer to
  // the fixture's data controller.
  std::unique_ptr<ChannelConfigurationView> form;

  // Opens a form on the channel with this id, which must have been stored with setItems before.
  // The signal is connected ahead of show, so changes stored from then on refresh the form.
  void open(const CommunicationChannel& channel) {
    form = std::make_unique<ChannelConfigurationView>(ItemHandle::channel(*f.data, channel.id),
                                                      [](const InspectorDestination&) {}, f.data.get(), f.services());
    connect();
    form->show();
  }
  // The form is the context object, so Qt drops the connection when the form is destroyed and the
  // lambda cannot run on a form that is gone.
  void connect() {
    QObject::connect(f.data.get(), &DataController::configurationChanged, form.get(), [this] { form->refresh(); });
  }
  // Emits activated by hand because setting the current index in code does not raise it; Qt keeps
  // that signal for choices made by the user. A missing entry records a failure and returns from
  // this helper only, so the calling test goes on.
  void choose(const QString& text) {
    auto* picker = form->sourceOptions()->sourcePicker();
    const int index = picker->findText(text);
    ASSERT_GE(index, 0) << text.toStdString() << " not in " << comboTexts(picker).join(QLatin1Char('|')).toStdString();
    // As a click does: the choice is stored while the entries it came from are rebuilt.
    emit picker->activated(index);
  }
};

TEST_F(SourcePickerTest, AnUnpluggedDeviceIsShownOfflineAndChosen) {
  // Desk B alone is connected while the channel still stores Desk A. The picker therefore has to
  // add the missing device itself, and the choice sits at index 1, after No Input.
  f.devices->change({deskB});
  const auto channel = test::localChannel(QStringLiteral("One"), deskA, input(1));
  f.setItems({channel});
  open(channel);
  auto* picker = form->sourceOptions()->sourcePicker();
  EXPECT_EQ(comboTexts(picker), (QStringList{QStringLiteral("No Input"), QStringLiteral("Desk A (Offline)"), QStringLiteral("Desk B")}));
  EXPECT_EQ(picker->currentIndex(), 1);
  EXPECT_TRUE(picker->itemData(1, Qt::FontRole).value<QFont>().italic());
}

TEST_F(SourcePickerTest, NoInputTurnsTypingOnAndKeepsSharingSettings) {
  f.devices->change({deskA});
  auto channel = test::localChannel(QStringLiteral("One"), deskA, input(0));
  std::get<LocalAudioSource>(channel.source).shareOnNetwork = true;
  std::get<LocalAudioSource>(channel.source).channelPassword = QStringLiteral("pw");
  f.setItems({channel});
  open(channel);
  // The indicator must exist at this point, or finding none after the choice would prove nothing.
  ASSERT_NE(form->levelIndicator(), nullptr);
  choose(QStringLiteral("No Input"));
  const auto stored = f.channelAt(0);
  EXPECT_TRUE(stored.typingEnabled);
  // The source is still a local one with its device and input emptied; std::get would throw if it
  // had become a network source.
  const auto& local = std::get<LocalAudioSource>(stored.source);
  EXPECT_FALSE(local.device.has_value());
  EXPECT_FALSE(local.channel.has_value());
  EXPECT_TRUE(local.shareOnNetwork);
  EXPECT_EQ(local.channelPassword, QStringLiteral("pw"));
  EXPECT_EQ(form->levelIndicator(), nullptr);
  EXPECT_TRUE(form->speechSection()->isHidden());
  EXPECT_TRUE(form->typingSwitch()->isVisibleTo(form.get()));
}

TEST_F(SourcePickerTest, MovingToAnotherDeviceOffersToMoveTheOtherChannels) {
  f.devices->change({deskA, deskB});
  const auto edited = test::localChannel(QStringLiteral("Edited"), deskA, input(1, QStringLiteral("B2"), 1));
  const auto other1 = test::localChannel(QStringLiteral("X"), deskA, input(1, QStringLiteral("B2"), 1));
  const auto other2 = test::localChannel(QString(), deskA, input(0));
  f.setItems({edited, other1, other2});
  open(edited);
  choose(QStringLiteral("Desk B"));
  // The edited channel moves and keeps its input by index, with the new device's descriptor.
  EXPECT_EQ(std::get<LocalAudioSource>(f.channelAt(0).source).device, deskB);
  EXPECT_EQ(std::get<LocalAudioSource>(f.channelAt(0).source).channel, input(1, QStringLiteral("two"), 4));
  // The id of the chosen device is kept under this key, the same one from which a channel without
  // a device is filled when its form opens.
  EXPECT_EQ(f.settings->value(QStringLiteral("last-selected-audio-device")).toString(), QStringLiteral("b"));
  auto* options = form->sourceOptions();
  // The edited channel is already stored on Desk B at this point; the other two wait for the
  // answer.
  ASSERT_TRUE(options->pendingBulkUpdate().has_value());
  ASSERT_NE(options->bulkUpdateDialog(), nullptr);
  EXPECT_EQ(options->bulkUpdateDialog()->windowTitle(), QStringLiteral("Update Other Channels?"));
  EXPECT_EQ(options->bulkUpdateDialog()->text(),
            QStringLiteral("2 other channels are using the same device. Would you like to update them as well?"));
  QPushButton* updateAll = nullptr;
  for (auto* button : options->bulkUpdateDialog()->buttons()) {
    // The button is only looked up here and clicked after the loop, so a missing label fails at
    // the check below and does not pass unnoticed.
    if (button->text() == QLatin1String("Update All")) updateAll = qobject_cast<QPushButton*>(button);
  }
  ASSERT_NE(updateAll, nullptr);
  updateAll->click();
  EXPECT_FALSE(options->pendingBulkUpdate().has_value());
  EXPECT_EQ(std::get<LocalAudioSource>(f.channelAt(1).source).device, deskB);
  // The bulk update maps inputs as the edit did: number 1 is kept, and B2 with 1 becomes two with
  // 4.
  EXPECT_EQ(std::get<LocalAudioSource>(f.channelAt(1).source).channel, input(1, QStringLiteral("two"), 4));
  EXPECT_EQ(std::get<LocalAudioSource>(f.channelAt(2).source).device, deskB);
}

TEST_F(SourcePickerTest, OnlyThisChannelLeavesTheOthersAndOneChannelIsNamed) {
  f.devices->change({deskA, deskB});
  const auto edited = test::localChannel(QStringLiteral("Edited"), deskA, input(0));
  // This channel has no name, so the message says Channel in its place. A single other channel is
  // named, while two, as in the test above, are given as a count.
  const auto other = test::localChannel(QString(), deskA, input(0));
  f.setItems({edited, other});
  open(edited);
  choose(QStringLiteral("Desk B"));
  auto* dialog = form->sourceOptions()->bulkUpdateDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->text(), QStringLiteral("Channel is using the same device. Would you like to update it as well?"));
  for (auto* button : dialog->buttons()) {
    // If no button had this text, nothing would be clicked and the update would still be pending
    // at the next check.
    if (button->text() == QLatin1String("Only This Channel")) button->click();
  }
  EXPECT_FALSE(form->sourceOptions()->pendingBulkUpdate().has_value());
  EXPECT_EQ(std::get<LocalAudioSource>(f.channelAt(1).source).device, deskA);
  EXPECT_EQ(std::get<LocalAudioSource>(f.channelAt(0).source).device, deskB);
}

TEST_F(SourcePickerTest, NetworkEntriesFollowTheSharingSettingAndGiveBareSources) {
  f.devices->change({deskA});
  DiscoveredService service{QStringLiteral("M1"), QStringLiteral("Booth"), std::nullopt, QStringLiteral("booth.local"), 25000};
  f.discovery.publish({service});
  auto channel = test::localChannel(QString(), deskA, input(0));
  // Sharing is on so that the end of the test can tell a fresh local source from one that kept its
  // earlier settings.
  std::get<LocalAudioSource>(channel.source).shareOnNetwork = true;
  f.setItems({channel});
  open(channel);
  // The service is already published, so it is the sharing setting alone that keeps Booth out;
  // findText gives -1 for a text it does not find.
  EXPECT_EQ(form->sourceOptions()->sourcePicker()->findText(QStringLiteral("Booth")), -1);
  f.setSharing(true);
  EXPECT_EQ(comboTexts(form->sourceOptions()->sourcePicker()),
            (QStringList{QStringLiteral("No Input"), QStringLiteral("Desk A"), QStringLiteral("Booth"),
                         QStringLiteral("Manual Connection")}));
  choose(QStringLiteral("Manual Connection"));
  const auto stored = f.channelAt(0);
  // get_if gives null if the source is still local, which stops the test before the pointer is
  // used.
  const auto* network = std::get_if<NetworkChannelSource>(&stored.source);
  ASSERT_NE(network, nullptr);
  EXPECT_EQ(*network, NetworkChannelSource(NetworkChannelSource::ManualConnection{QString(), 25000}));
  EXPECT_FALSE(form->typingSwitch()->isVisibleTo(form.get()));
  EXPECT_TRUE(form->sharingSection()->isHidden());
  EXPECT_EQ(form->levelIndicator(), nullptr);

  choose(QStringLiteral("Booth"));
  // The stored connection holds the first two strings of the published service joined: M1 and
  // Booth give M1Booth.
  EXPECT_EQ(std::get<NetworkChannelSource>(f.channelAt(0).source),
            NetworkChannelSource(NetworkChannelSource::BonjourConnection{QStringLiteral("M1Booth")}));
  // The machine leaves: its entry stays as unavailable.
  f.discovery.publish({});
  EXPECT_EQ(form->sourceOptions()->sourcePicker()->currentText(), QStringLiteral(" (Unavailable)"));

  choose(QStringLiteral("Desk A"));
  // Coming back from a network source gives one with the device set and the rest at its defaults,
  // so neither input 0 nor the sharing flag from the start returns.
  LocalAudioSource expected;
  expected.device = deskA;
  EXPECT_EQ(std::get<LocalAudioSource>(f.channelAt(0).source), expected);
  EXPECT_FALSE(form->sourceOptions()->pendingBulkUpdate().has_value());
}

TEST_F(SourcePickerTest, AChannelOfASubscribedGroupCannotChangeItsSource) {
  const auto channel = test::networkChannel(QStringLiteral("N"), QStringLiteral("Remote"), QStringLiteral("G1"));
  f.setItems({channel});
  f.setSharing(true);
  open(channel);
  EXPECT_FALSE(form->sourceOptions()->sourcePicker()->isEnabled());
  EXPECT_FALSE(form->groupFooter()->isHidden());
  EXPECT_EQ(form->groupFooter()->text(), QStringLiteral("Connection managed by group"));
  // Locking the picker alone would leave the controls in the network options open, and they belong
  // to the same source.
  EXPECT_FALSE(form->sourceOptions()->networkOptions()->machineGroup()->isEnabled());
}

TEST_F(SourcePickerTest, TheRememberedDeviceFillsAChannelWithoutDeviceUnlessTypingIsOn) {
  f.devices->change({deskA, deskB});
  f.settings->setValue(QStringLiteral("last-selected-audio-device"), QStringLiteral("b"));
  const auto fresh = test::localChannel(QStringLiteral("Fresh"));
  auto typing = test::localChannel(QStringLiteral("Typing"));
  typing.typingEnabled = true;
  f.setItems({fresh, typing});
  open(fresh);
  // Nothing was picked: opening the form is enough to store the remembered device.
  EXPECT_EQ(std::get<LocalAudioSource>(f.channelAt(0).source).device, deskB);
  // Destroys the first form before the second is built; assigning over it would keep both alive
  // for a moment.
  form.reset();
  open(typing);
  // No Input stores an empty device with typing on, so filling in a device here would undo that
  // choice the next time the form opens.
  EXPECT_FALSE(std::get<LocalAudioSource>(f.channelAt(1).source).device.has_value());
}

// ---- channel form

TEST_F(SourcePickerTest, TypingConflictAsksAndEachAnswerDoesWhatItSays) {
  auto edited = test::localChannel(QStringLiteral("Edited"));
  auto a = test::localChannel(QStringLiteral("A"));
  a.typingEnabled = true;
  auto b = test::localChannel(QStringLiteral("B"));
  b.typingEnabled = true;
  f.setItems({edited, a, b});
  open(edited);
  // Clicks the switch, checks that it is back to off and nothing is stored while the question is
  // open, then presses the button with this text. Typing must be off for the edited channel on
  // entry, or the click would turn it off without a question.
  auto answer = [&](const QString& text) {
    form->typingSwitch()->click();
    auto* alert = form->typingConflictAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Typing Already Enabled"));
    EXPECT_EQ(alert->text(), QStringLiteral("A, B already have typing enabled. Move it to this channel, or enable on all?"));
    EXPECT_FALSE(form->typingSwitch()->isChecked());
    EXPECT_FALSE(f.channelAt(0).typingEnabled);
    for (auto* button : alert->buttons()) {
      if (button->text() == text) button->click();
    }
  };
  answer(QStringLiteral("Cancel"));
  EXPECT_FALSE(f.channelAt(0).typingEnabled);
  EXPECT_TRUE(f.channelAt(1).typingEnabled);

  answer(QStringLiteral("Enable on Both"));
  EXPECT_TRUE(f.channelAt(0).typingEnabled && f.channelAt(1).typingEnabled && f.channelAt(2).typingEnabled);

  form->typingSwitch()->click();  // off: no question
  EXPECT_EQ(form->typingConflictAlert(), nullptr);
  EXPECT_FALSE(f.channelAt(0).typingEnabled);
  // A and B still have typing on from the answer before, so the question comes up again. This time
  // they lose it and the edited channel alone has it.
  answer(QStringLiteral("Move Typing Here"));
  EXPECT_TRUE(f.channelAt(0).typingEnabled);
  EXPECT_FALSE(f.channelAt(1).typingEnabled);
  EXPECT_FALSE(f.channelAt(2).typingEnabled);
}

TEST_F(SourcePickerTest, SingleOtherTypingChannelMessage) {
  auto a = test::localChannel(QStringLiteral("A"));
  a.typingEnabled = true;
  // Needs no open form, since the text is built from the given channels. One name takes "has" and
  // "both", where two take "have" and "all".
  EXPECT_EQ(ChannelConfigurationView::typingConflictMessage({a}),
            QStringLiteral("A already has typing enabled. Move it to this channel, or enable on both?"));
}

TEST_F(SourcePickerTest, SectionsFollowTheSource) {
  f.devices->change({deskA});
  // A device without an input is enough for the speech and sharing sections, but not for the level
  // indicator, which appears after the pick further down.
  const auto withDevice = test::localChannel(QStringLiteral("D"), deskA);
  f.setItems({withDevice});
  f.setSharing(true);
  open(withDevice);
  EXPECT_FALSE(form->speechSection()->isHidden());
  EXPECT_EQ(form->levelIndicator(), nullptr);
  EXPECT_FALSE(form->sharingSection()->isHidden());
  EXPECT_TRUE(form->passwordRow()->isHidden());
  form->shareSwitch()->click();
  EXPECT_TRUE(std::get<LocalAudioSource>(f.channelAt(0).source).shareOnNetwork);
  EXPECT_FALSE(form->passwordRow()->isHidden());

  form->sourceOptions()->localOptions()->pick(1);
  ASSERT_NE(form->levelIndicator(), nullptr);
  // The meter may start some time after the indicator appears, so the test waits for a start
  // before reading which device and input it was given.
  ASSERT_TRUE(test::waitUntil([&] { return f.meterStarts > 0; }));
  EXPECT_EQ(f.meteredDevice, QStringLiteral("a"));
  EXPECT_EQ(f.meteredChannel, 1);
  f.setSharing(false);
  EXPECT_TRUE(form->sharingSection()->isHidden());
  // Turning sharing off for the application hides the section but keeps the channel's own flag, so
  // the user's choice is not lost.
  EXPECT_TRUE(std::get<LocalAudioSource>(f.channelAt(0).source).shareOnNetwork);
}

}  // namespace
}  // namespace quorvel
