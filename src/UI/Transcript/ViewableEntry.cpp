/*
 * Hashes transcript rows and their channels, for use as keys in hashed containers. One running
 * seed passes through a Hasher: the channel overload feeds in its fields and hands the image and
 * the source to helpers, and the row overload combines the entry id with the finished channel
 * hash. Optional and variant parts add their presence or index before their contents. The
 * combining depends on order, so equal values have to feed the same fields in the same sequence.
 */
#include "UI/Transcript/ViewableEntry.h"

#include <QHashFunctions>

namespace quorvel {
namespace {

// Folds values into a running hash, in order.
class Hasher {
 public:
  explicit Hasher(std::size_t seed) : seed_(seed) {}

  template <typename T>
  Hasher& add(const T& value) {
    seed_ = combine_(seed_, value);
    return *this;
  }
  // Zero of either sign hashes alike, as the two compare equal.
  Hasher& add(double value) {
    seed_ = combine_(seed_, value == 0.0 ? 0.0 : value);
    return *this;
  }
  std::size_t result() const { return seed_; }

 private:
  std::size_t seed_;
  QtPrivate::QHashCombine combine_;
};

// The alternative's index goes in first, so a system image and an application image of the same
// name feed different values although they share a branch.
void addImage(Hasher& h, const ImageRepresentable& image) {
  h.add(image.value.index());
  std::visit(
      [&h](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ImageRepresentable::System> || std::is_same_v<T, ImageRepresentable::Application>) {
          h.add(value.name);
        } else if constexpr (std::is_same_v<T, ImageRepresentable::Bytes>) {
          h.add(value.data);
        } else {
          // The remaining alternatives need a text member; a new one without it fails to compile
          // here.
          h.add(value.text);
        }
      },
      image.value);
}

void addDevice(Hasher& h, const std::optional<AudioDeviceDescriptor>& device) {
  h.add(device.has_value());
  if (device) h.add(device->identifier).add(device->name);
}

void addSource(Hasher& h, const ChannelSource& source) {
  h.add(source.index());
  if (const auto* local = std::get_if<LocalAudioSource>(&source)) {
    addDevice(h, local->device);
    // Only whether a channel is set goes in, not which one. Sources differing in that alone share
    // a hash, which is allowed as long as equal values hash alike.
    h.add(local->channel.has_value());
    h.add(local->shareOnNetwork).add(local->channelPassword);
    return;
  }
  // A source that is not local must be a network one: std::get throws on another alternative, and
  // inside the noexcept qHash that ends the program.
  const auto& network = std::get<NetworkChannelSource>(source);
  h.add(network.connection.has_value());
  if (network.connection) {
    h.add(network.connection->index());
    if (const auto* manual = std::get_if<NetworkChannelSource::ManualConnection>(&*network.connection)) {
      h.add(manual->host).add(manual->port);
    } else {
      h.add(std::get<NetworkChannelSource::BonjourConnection>(*network.connection).machineID);
    }
  }
  h.add(network.machineID).add(network.machineName).add(network.machinePassword);
  h.add(network.channelID).add(network.channelName).add(network.channelPassword);
  h.add(network.groupID).add(network.groupPassword);
}

}  // namespace

std::size_t qHash(const CommunicationChannel& channel, std::size_t seed) noexcept {
  Hasher h(seed);
  h.add(channel.id).add(channel.name);
  addImage(h, channel.image);
  h.add(channel.color.has_value());
  if (channel.color) h.add(channel.color->red).add(channel.color->green).add(channel.color->blue).add(channel.color->alpha);
  h.add(channel.keywords.size());
  // The highlight colour is left out: its equality is by component and unknown fields, and a
  // hash over fewer fields still agrees with equality.
  for (const Keyword& keyword : channel.keywords) {
    h.add(keyword.id).add(keyword.text).add(keyword.shouldHighlight).add(keyword.replacementText).add(keyword.isSensitive);
  }
  addSource(h, channel.source);
  h.add(channel.speechLocale.has_value());
  if (channel.speechLocale) h.add(channel.speechLocale->identifier);
  h.add(channel.typingEnabled);
  return h.result();
}

std::size_t qHash(const ViewableEntry& entry, std::size_t seed) noexcept {
  return Hasher(seed).add(entry.id).add(qHash(entry.channel, seed)).result();
}

}  // namespace quorvel
