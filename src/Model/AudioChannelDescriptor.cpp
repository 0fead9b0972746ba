#include "Model/AudioChannelDescriptor.h"

namespace quorvel {

AudioChannelDescriptor::AudioChannelDescriptor(std::uint32_t index, std::optional<QString> name,
                                               std::uint32_t streamIndex)
    : index(index), name(name && !name->isEmpty() ? std::move(name) : std::nullopt), streamIndex(streamIndex) {}

QString AudioChannelDescriptor::displayNumber() const {
  return QString::number(static_cast<std::uint64_t>(index) + 1);
}

QString AudioChannelDescriptor::description() const {
  QString text = QStringLiteral("<AudioChannelDescriptor index:") + QString::number(index);
  if (name) text += QStringLiteral(" name:") + *name;
  text += QStringLiteral(" streamIndex:") + QString::number(streamIndex) + QLatin1Char('>');
  return text;
}

}  // namespace quorvel
