/*
 * Gives channel values their text forms and a hash that agrees with their field-by-field equality.
 */
#include "Model/AudioChannelDescriptor.h"

#include "CommonHelpers/HashCombine.h"

#include <QHash>

namespace quorvel {

// An empty name is stored as absent, so a channel read with "" equals and hashes like one with no
// name.
AudioChannelDescriptor::AudioChannelDescriptor(std::uint32_t index, std::optional<QString> name,
                                               std::uint32_t streamIndex)
    : index(index), name(name && !name->isEmpty() ? std::move(name) : std::nullopt), streamIndex(streamIndex) {}

QString AudioChannelDescriptor::displayNumber() const {
  // Widened before adding 1, so index 4294967295 shows as 4294967296 instead of wrapping to 0.
  return QString::number(static_cast<std::uint64_t>(index) + 1);
}

QString AudioChannelDescriptor::description() const {
  QString text = QStringLiteral("<AudioChannelDescriptor index:") + QString::number(index);
  if (name) text += QStringLiteral(" name:") + *name;
  text += QStringLiteral(" streamIndex:") + QString::number(streamIndex) + QStringLiteral(">");
  return text;
}

}  // namespace quorvel

std::size_t std::hash<quorvel::AudioChannelDescriptor>::operator()(
    const quorvel::AudioChannelDescriptor& channel) const noexcept {
  std::size_t seed = 0;
  quorvel::hashCombine(seed, channel.index);
  if (channel.name) {
    // The 1 or 0 records whether a name follows, which keeps the two cases apart in the seed.
    quorvel::hashCombine(seed, 1);
    quorvel::hashCombine(seed, qHash(*channel.name));
  } else {
    quorvel::hashCombine(seed, 0);
  }
  quorvel::hashCombine(seed, channel.streamIndex);
  return seed;
}
