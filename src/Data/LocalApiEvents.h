#pragma once

#include "Model/SessionConfiguration.h"
#include "Transcript/TranscriptEntry.h"

#include <QUuid>

#include <optional>

namespace quorvel {

class DataController;

// Events for the clients of the local API; they are dropped while its server is stopped.
class LocalApiEvents {
 public:
  virtual ~LocalApiEvents() = default;

  // Called once at the end of the controller's construction: from here on the local API
  // follows the controller's settings (its first server update included).
  virtual void attach(DataController& controller) { (void)controller; }

  // The application is quitting: the server closes and stays closed.
  virtual void stop() {}

  virtual bool isRunning() const = 0;
  // "status.configurationChanged"
  virtual void configurationChanged(const SessionConfiguration& configuration) = 0;
  // "status.channelSelected"
  virtual void channelSelected(const std::optional<QUuid>& itemID) = 0;
  // "transcript.added" when `added`, else "transcript.updated".
  virtual void transcriptEntry(const TranscriptEntryPtr& entry, bool added) = 0;
  // "transcript.cleared" for one channel, or for every channel when none is given.
  virtual void transcriptCleared(const std::optional<QUuid>& channelID) = 0;
};

}  // namespace quorvel
