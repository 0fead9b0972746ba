/*
 * Duplicates channels under new identifiers and points a local channel at the matching entry of a
 * device list.
 */
#include "Model/CommunicationChannel.h"

#include "Logging/Logging.h"

#include <algorithm>

namespace quorvel {

QList<Keyword> keywordsWithNewIDs(const QList<Keyword>& keywords) {
  QList<Keyword> fresh = keywords;
  for (auto& keyword : fresh) keyword.id = QUuid::createUuid();
  return fresh;
}

// Keywords get new ids as well, so the copy shares none with the original.
CommunicationChannel CommunicationChannel::copy(QUuid newID) const {
  CommunicationChannel result = *this;
  result.id = newID;
  result.keywords = keywordsWithNewIDs(keywords);
  return result;
}

bool CommunicationChannel::relinkDevice(const std::vector<AudioDeviceDescriptor>& devices) {
  auto* local = std::get_if<LocalAudioSource>(&source);
  if (!local || !local->device) return false;
  const auto& configured = *local->device;
  // The first match in list order wins, whether by identifier or by name.
  const auto match = std::find_if(devices.begin(), devices.end(), [&](const AudioDeviceDescriptor& d) {
    return d.identifier == configured.identifier || d.name == configured.name;
  });
  // Nothing to say for a channel left as it was: its owner logs one line for the whole change.
  if (match == devices.end() || *match == configured) return false;
  // Logged before the assignment because `configured` refers to local->device itself and would
  // afterwards show the new device twice.
  Logging::logger("App")->debug("Relinking device {} to {}", configured.shortDescription().toStdString(),
                                match->shortDescription().toStdString());
  local->device = *match;
  // Has to follow the assignment so that it works with the new device.
  local->refreshChannel();
  return true;
}

}  // namespace quorvel
