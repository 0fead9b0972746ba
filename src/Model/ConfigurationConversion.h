#pragma once

#include "DocumentSchema/DocumentTypes.h"
#include "Model/SessionConfiguration.h"

#include <optional>

namespace quorvel {

// Conversions between the configuration model and the document. None fail: reading fills
// defaults, gives fresh UUIDs for missing, invalid or repeated item IDs, drops invalid group
// members (a group naming itself among them), items without a kind and an item's keywords
// whose text repeats.
// Automations are read in their normalised form (normalizedAutomation).
QVConfiguration makeConfigurationMessage(const SessionConfiguration& configuration);
SessionConfiguration sessionConfiguration(const QVConfiguration& message);

QVCommunicationItem makeItemMessage(const CommunicationChannel& channel);
QVCommunicationItem makeItemMessage(const CommunicationGroup& group);
QVCommunicationItem makeItemMessage(const CommunicationItem& item);
CommunicationChannel communicationChannel(const QVCommunicationItem& message);
CommunicationGroup communicationGroup(const QVCommunicationItem& message);

QVKeyword makeKeywordMessage(const Keyword& keyword);
// A fresh keyword ID at every read; a missing highlight colour reads as all components 0.
Keyword keyword(const QVKeyword& message);

// An application asset image writes an empty image; reading takes the first non-empty
// of symbol name, emoji and data, and none when all are empty.
QVImage makeImageMessage(const ImageRepresentable& image);
std::optional<ImageRepresentable> imageRepresentable(const QVImage& message);

}  // namespace quorvel
