#pragma once

#include "Channels/ActiveChannelState.h"
#include "Channels/SpeechChannelContext.h"
#include "Data/SpeechChannelManaging.h"

#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>

namespace quorvel {

class Transcript;

// Keeps one running channel per local channel of the active configuration, keyed by the
// channel's id. Each hand-over schedules one configuration pass 100 ms later, which
// replaces a pass still waiting; passes run one at a time on the manager's actor. A
// channel whose stream ended is started again by the next pass.
class SpeechClientManager : public SpeechChannelManaging {
 public:
  SpeechClientManager(Transcript& transcript, std::shared_ptr<const SpeechChannelContext> context);
  // Stops the channels still running (their helpers end with them).
  ~SpeechClientManager() override;

  void setSpeechClients(const QList<CommunicationChannel>& channels,
                        const std::optional<LocaleIdentifier>& defaultLocale, const SpeechEngine& engine,
                        const std::optional<AudioDeviceDescriptor>& options) override;
  // Also drops a pass that has not finished, so nothing starts again after it.
  void stopAllActiveClients(Deadline deadline) override;

  std::optional<SpeechChannelCondition> channelCondition(const QUuid& channelID) const override;

  // The channels the manager holds and their state. Any thread.
  std::map<QUuid, ActiveChannelStatus> channelStatuses() const;
  // How many passes have run to the end (for waiting on a hand-over). Any thread.
  std::uint64_t completedPasses() const;

  // "Not Determined", "Restricted", "Denied", "Authorized", "Unknown - 7".
  static QString microphonePermissionText(int status);
  // "Not Determined", "Denied", "Restricted", "Authorized", "Unknown - 7".
  static QString speechPermissionText(int status);

  class Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace quorvel
