/*
 * Checks how a DeviceChannelIndex, given the communication items and the devices now present,
 * reports which channels a new list concerns and which are left without their device. Each case
 * primes a fresh index with the desk and room microphones, then applies another list and compares
 * the counts, the concerned positions and the unavailable channels. Positions are turned into
 * names with the same item list the index was given, so the two must stay in step.
 */
#include "Data/DeviceChannelIndex.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

AudioDeviceDescriptor device(const char* id, const char* name) {
  return AudioDeviceDescriptor{QString::fromLatin1(id), QString::fromLatin1(name), QStringLiteral("Acme"),
                               {AudioChannelDescriptor(0, std::nullopt, 0)}, {}};
}

CommunicationChannel channel(const char* name, std::optional<AudioDeviceDescriptor> input) {
  CommunicationChannel result(QUuid::createUuid());
  result.name = QString::fromLatin1(name);
  LocalAudioSource source;
  source.device = std::move(input);
  // A channel descriptor is chosen only along with a device, and it equals the one device() puts
  // into its descriptors; Spare has neither.
  if (source.device) source.channel = AudioChannelDescriptor(0, std::nullopt, 0);
  result.source = source;
  return result;
}

// Names of the channels at `positions`, joined by blanks.
std::string names(const QList<CommunicationItem>& items, const std::vector<qsizetype>& positions) {
  std::string text;
  for (const auto position : positions) text += (text.empty() ? "" : " ") + items[position].name().toStdString();
  return text;
}

std::string names(const QList<UnavailableDeviceChannel>& channels) {
  std::string text;
  for (const auto& c : channels) text += (text.empty() ? "" : " ") + c.name.toStdString();
  return text;
}

const auto desk = device("usb-1", "Desk Mic");
const auto room = device("usb-2", "Room Mic");

// Two channels on the desk microphone, one on the room microphone, one without a device, a
// network channel and a group.
QList<CommunicationItem> configuration() {
  CommunicationChannel remote(QUuid::createUuid());
  remote.name = QStringLiteral("Remote");
  remote.source = NetworkChannelSource{};
  CommunicationGroup group(QUuid::createUuid());
  // Positions matter: A 0, B 1, the group 2, C 3, Spare 4, Remote 5. The tests replace C through
  // index 3, so a new item belongs behind it.
  return {channel("A", desk), channel("B", desk), group, channel("C", room), channel("Spare", std::nullopt), remote};
}

TEST(DeviceChannelIndex, AChangeConcernsOnlyTheChannelsOfTheDevicesThatCameWentOrChanged) {
  const struct {
    const char* what;
    std::vector<AudioDeviceDescriptor> devices;
    bool moveCToDesk;  // the items change too: C moves to the desk microphone
    // The identifier decides, not the name: a rename under usb-1 counts as changed alone (0, 0,
    // 1), while Desk Mic returning as usb-9 counts once as come and once as gone (1, 1, 0).
    int came, went, changed;
    const char* concerned;
    const char* unavailable;
  } cases[] = {
      {"the same list again", {desk, room}, false, 0, 0, 0, "", ""},
      {"the same devices in another order", {room, desk}, false, 0, 0, 0, "", ""},
      {"a device nobody uses added", {desk, room, device("usb-3", "Other")}, false, 1, 0, 0, "", ""},
      {"a device removed", {desk}, false, 0, 1, 0, "C", "C"},
      {"every device removed", {}, false, 0, 2, 0, "A B C", "A B C"},
      {"a device renamed", {device("usb-1", "Desk Mic 2"), room}, false, 0, 0, 1, "A B", ""},
      {"a device back under another identifier", {device("usb-9", "Desk Mic"), room}, false, 1, 1, 0, "A B", "A B"},
      {"a device named like another one's channels", {desk, room, device("usb-4", "Room Mic")}, false, 1, 0, 0, "C", ""},
      {"a channel moved to another device: all are looked at once", {desk, room}, true, 0, 0, 0, "A B C", ""},
      {"a channel moved, then its old device removed", {desk}, true, 0, 1, 0, "A B C", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceChannelIndex index;
    auto items = configuration();
    const auto first = index.apply(items, {desk, room});
    EXPECT_EQ(names(items, first.positions), "A B C") << "the first list concerns every channel on a device";
    EXPECT_EQ(first.came, 2);
    if (c.moveCToDesk) {
      // channel() creates a new id, so this is another item that is also named C.
      items[3] = channel("C", desk);
    }
    const auto change = index.apply(items, c.devices);
    EXPECT_EQ(change.came, c.came);
    EXPECT_EQ(change.went, c.went);
    EXPECT_EQ(change.changed, c.changed);
    EXPECT_EQ(names(items, change.positions), c.concerned);
    EXPECT_EQ(names(index.unavailable()), c.unavailable);
  }
}

// Items the owner changed itself (its channels re-linked) are taken without concerning every
// channel at the next change.
TEST(DeviceChannelIndex, AdoptedItemsAreNotNewAtTheNextChange) {
  DeviceChannelIndex index;
  auto items = configuration();
  index.apply(items, {desk, room});
  items[3] = channel("C", desk);
  index.adopt(items);
  // Without adopt() the same steps concern A, B and C, as the last case of the table above shows.
  // Here only the loss of the room microphone counts, and no channel is on it any more.
  const auto change = index.apply(items, {desk});
  EXPECT_EQ(change.went, 1);
  EXPECT_EQ(names(items, change.positions), "") << "C is on the desk microphone now";
  EXPECT_EQ(names(index.unavailable()), "");
}

}  // namespace
}  // namespace quorvel
