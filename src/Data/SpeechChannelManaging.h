#pragma once

#include "Model/AudioDeviceDescriptor.h"
#include "Data/SpeechChannelCondition.h"
#include "DocumentSchema/LocaleIdentifier.h"
#include "Model/CommunicationChannel.h"
#include "SpeechRecognition/SpeechEngine.h"

#include <QList>
#include <QUuid>

#include <chrono>
#include <optional>

namespace quorvel {

// The live runtime of the local speech channels. Main-thread calls; an implementation
// moves the work to its own executor.
class SpeechChannelManaging {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  virtual ~SpeechChannelManaging() = default;

  // The channels that should run now (local channels of the active configuration, in order);
  // channels not in the list stop. Returns at once.
  virtual void setSpeechClients(const QList<CommunicationChannel>& channels,
                                const std::optional<LocaleIdentifier>& defaultLocale, const SpeechEngine& engine,
                                const std::optional<AudioDeviceDescriptor>& options) = 0;

  // Stops every channel and returns when all have ended: helper processes are asked to end
  // and killed when still running at `deadline`. Blocks the caller (shut-down only).
  virtual void stopAllActiveClients(Deadline deadline) = 0;

  // How a channel is doing when it is not simply running; nothing when it runs or is unknown.
  // Any thread.
  virtual std::optional<SpeechChannelCondition> channelCondition(const QUuid& channelID) const {
    (void)channelID;
    return std::nullopt;
  }
};

}  // namespace quorvel
