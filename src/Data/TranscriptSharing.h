#pragma once

#include "Data/SharingSubscribers.h"
#include "DocumentSchema/LocaleIdentifier.h"
#include "Model/CommunicationItem.h"
#include "Model/NetworkSettings.h"
#include "Transcript/TranscriptEntry.h"

#include <QList>

#include <functional>
#include <optional>

namespace quorvel {

// This machine's transcript sharing and the discovery of other machines.
class TranscriptSharing {
 public:
  virtual ~TranscriptSharing() = default;

  // The sharing settings and the active configuration's items; may restart the server.
  // Answers why sharing is on but its server cannot run, in words for the person, or none.
  virtual std::optional<QString> applyConfiguration(const NetworkSettings& settings,
                                                    const QList<CommunicationItem>& items,
                                                    const std::optional<LocaleIdentifier>& defaultLocale) = 0;
  // Discovery runs exactly while this machine's own sharing is enabled.
  virtual void setDiscoveryEnabled(bool enabled) = 0;
  // An added or updated entry, for the subscribers of its channel.
  virtual void broadcast(const TranscriptEntryPtr& entry) = 0;
  // The current subscribers; none while the server is not running. `done` may run on any thread.
  virtual void subscribers(std::function<void(SharingSubscribers)> done) { done({}); }
};

}  // namespace quorvel
