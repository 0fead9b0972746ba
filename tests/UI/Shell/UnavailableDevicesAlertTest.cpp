/*
 * Tests the dialog that offers replacements for missing audio devices, from the way it groups
 * channels to what it writes back. The fixture sets up a configuration whose channels use two
 * absent devices, with one other device connected, and builds the dialog from a list of the
 * affected channels. Choices are made by moving the pickers, and the outcome is read from the data
 * controller's configuration after Apply or Skip All.
 */
#include "ShellTestSupport.h"
#include "UI/Shell/UnavailableDevicesAlert.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// A device with a single input. The input's numbers are the same for each device made here and
// only its name differs, so a replacement has a matching input.
AudioDeviceDescriptor device(const QString& id, const QString& name, const QString& inputName = QStringLiteral("In 1")) {
  AudioDeviceDescriptor descriptor;
  descriptor.identifier = id;
  descriptor.name = name;
  descriptor.inputChannels = {AudioChannelDescriptor(0, inputName, 0)};
  return descriptor;
}

// Without a device the source's input stays unset too. Sharing is switched on so that a test can
// see it survive a change of device.
CommunicationChannel localChannel(const QString& name, const std::optional<AudioDeviceDescriptor>& on) {
  auto channel = channelNamed(name);
  LocalAudioSource source;
  source.device = on;
  if (on) source.channel = on->inputChannels.front();
  source.shareOnNetwork = true;
  channel.source = source;
  return channel;
}

// The channel must have a local source with a device: std::get throws on another kind of source,
// and reading an empty device is undefined.
UnavailableDeviceChannel missing(const CommunicationChannel& channel) {
  const auto& source = std::get<LocalAudioSource>(channel.source);
  return UnavailableDeviceChannel{channel.id, channel.name, *source.device, source.channel};
}

// The index counts the configuration's items in the order the fixture sets them, and must name a
// channel with a local source.
const LocalAudioSource& sourceOf(const DataController& data, qsizetype index) {
  return std::get<LocalAudioSource>(data.configuration().channels()[index].channel()->source);
}

QStringList labelTexts(const QWidget& widget) {
  QStringList texts;
  for (auto* label : widget.findChildren<QLabel*>()) texts.append(label->text());
  return texts;
}

struct AlertFixture : ShellFixture {
  // The two missing devices' names sort the opposite way to their ids, so ordering by id would
  // show up in the tests.
  AudioDeviceDescriptor gone = device(QStringLiteral("usb-1"), QStringLiteral("Zoom Desk"));
  AudioDeviceDescriptor goneToo = device(QStringLiteral("usb-2"), QStringLiteral("Atrium Mic"));
  // The markup in the name must appear as typed, not as italics.
  AudioDeviceDescriptor present = device(QStringLiteral("usb-9"), QStringLiteral("Spare <i>Box</i>"), QStringLiteral("Left"));
  CommunicationChannel stage = localChannel(QStringLiteral("Stage"), gone);
  CommunicationChannel booth = localChannel(QStringLiteral("Booth"), gone);
  CommunicationChannel unnamed = localChannel(QString(), goneToo);
  CommunicationChannel noDevice = localChannel(QStringLiteral("Idle"), std::nullopt);

  AlertFixture() {
    auto network = channelNamed(QStringLiteral("Remote"));
    network.source = NetworkChannelSource{};
    // This order gives the indexes used below: Stage 0, Booth 1, the unnamed channel 2, Idle 3,
    // Remote 4 and the group 5.
    setItems({stage, booth, unnamed, noDevice, network, groupOf(QStringLiteral("All"), {stage.id, booth.id})});
    harness.deviceWatch->change({present});
  }
  std::unique_ptr<UnavailableDevicesAlert> alert() {
    return std::make_unique<UnavailableDevicesAlert>(
        QList<UnavailableDeviceChannel>{missing(stage), missing(unnamed), missing(booth)}, *data, harness.deviceWatch);
  }
};

TEST(UnavailableDevicesAlert, RowsGroupChannelsByDeviceInNameOrder) {
  AlertFixture f;
  const auto groups = UnavailableDevicesAlert::channelGroups({missing(f.stage), missing(f.unnamed), missing(f.booth)});
  // Three channels on two devices make two rows.
  ASSERT_EQ(groups.size(), 2);
  // By device name, not by list order.
  EXPECT_EQ(groups[0].deviceName, QStringLiteral("Atrium Mic"));
  // A channel with an empty name is listed as "Channel", so the line does not end in nothing.
  EXPECT_EQ(UnavailableDevicesAlert::channelsLine(groups[0]), QStringLiteral("Quorvel Channels: Channel"));
  EXPECT_EQ(UnavailableDevicesAlert::channelsLine(groups[1]), QStringLiteral("Quorvel Channels: Booth, Stage"));

  auto alert = f.alert();
  EXPECT_EQ(alert->windowTitle(), QStringLiteral("Reconnect Audio Devices"));
  const QStringList texts = labelTexts(*alert);
  EXPECT_TRUE(texts.contains(QStringLiteral("Quorvel Channels: Booth, Stage")));
  for (auto* label : alert->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  ASSERT_EQ(alert->pickers().size(), 2);
  // Pickers follow the order of the groups, so the second one belongs to the device that Booth and
  // Stage share.
  auto* picker = alert->pickers()[1];
  // One entry to keep things as they are, then one for the single connected device.
  ASSERT_EQ(picker->count(), 2);
  EXPECT_EQ(picker->itemText(0), QStringLiteral("Skip - Keep Current (Zoom Desk)"));
  EXPECT_EQ(picker->itemText(1), QStringLiteral("Spare <i>Box</i>"));
}

TEST(UnavailableDevicesAlert, ApplyIsOnlyPossibleWithAChoiceAndWritesEachChannelOnce) {
  AlertFixture f;
  auto alert = f.alert();
  auto* picker = alert->pickers()[1];
  EXPECT_FALSE(alert->applyButton()->isEnabled());
  picker->setCurrentIndex(1);
  EXPECT_TRUE(alert->applyButton()->isEnabled());
  // Index 0 means skip, so going back to it must take the only choice away and disable Apply
  // again.
  picker->setCurrentIndex(0);
  EXPECT_FALSE(alert->applyButton()->isEnabled());
  picker->setCurrentIndex(1);

  // Set up after the fixture's own changes, so it counts what Apply writes: one change each for
  // Stage and Booth, and none for the row left on skip.
  QSignalSpy writes(f.data.get(), &DataController::configurationChanged);
  alert->applyButton()->click();
  EXPECT_EQ(alert->result(), QDialog::Accepted);
  EXPECT_EQ(writes.count(), 2);
  for (qsizetype index : {0, 1}) {
    const auto& source = sourceOf(*f.data, index);
    EXPECT_EQ(source.device->identifier, QStringLiteral("usb-9"));
    // Same input index: the replacement's input takes its place; the rest stays.
    ASSERT_TRUE(source.channel);
    EXPECT_EQ(source.channel->name, QStringLiteral("Left"));
    EXPECT_TRUE(source.shareOnNetwork);
  }
  // The other missing device, the channel without a device and the network channel are untouched.
  EXPECT_EQ(sourceOf(*f.data, 2).device->identifier, QStringLiteral("usb-2"));
  EXPECT_FALSE(sourceOf(*f.data, 3).device);
  EXPECT_TRUE(std::holds_alternative<NetworkChannelSource>(f.data->configuration().channels()[4].channel()->source));
}

TEST(UnavailableDevicesAlert, SkipAllChangesNothingAndPickersFollowTheDevices) {
  AlertFixture f;
  auto alert = f.alert();
  // A full copy taken before the choice, to compare the whole configuration afterwards.
  const SessionConfiguration before = f.data->configuration();
  alert->pickers()[0]->setCurrentIndex(1);
  // The device already chosen stays in the list and another joins it, so the pickers grow from two
  // entries to three.
  f.harness.deviceWatch->change({f.present, device(QStringLiteral("usb-7"), QStringLiteral("Backup"))});
  EXPECT_EQ(alert->pickers()[1]->count(), 3);
  // The choice made survives the change of the list.
  EXPECT_EQ(alert->pickers()[0]->currentIndex(), 1);
  // A choice is still set in the first picker, so this also shows that skipping discards it.
  alert->skipAllButton()->click();
  EXPECT_EQ(alert->result(), QDialog::Rejected);
  EXPECT_EQ(f.data->configuration(), before);
}

}  // namespace
}  // namespace quorvel::test
