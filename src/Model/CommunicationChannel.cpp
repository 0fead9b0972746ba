#include "Model/CommunicationChannel.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Diagnostics/Logging.h"

#include <algorithm>

namespace quorvel {

QList<Keyword> keywordsWithNewIDs(const QList<Keyword>& keywords) {
  QList<Keyword> fresh = keywords;
  for (auto& keyword : fresh) keyword.id = QUuid::createUuid();
  return fresh;
}

CommunicationChannel CommunicationChannel::copy(QUuid newID) const {
  CommunicationChannel result = *this;
  result.id = newID;
  result.keywords = keywordsWithNewIDs(keywords);
  return result;
}

bool CommunicationChannel::relinkDevice(const std::vector<AudioDeviceDescriptor>& devices) {
  auto* local = std::get_if<LocalAudioSource>(&source);
  if (!local) return false;
  const auto log = Logging::logger("App");
  const std::string channelText = UuidRawValue::toStdString(id);
  if (!local->device) {
    log->debug("Device for channel ({} is not configured", channelText);
    return false;
  }
  const auto& configured = *local->device;
  const auto match = std::find_if(devices.begin(), devices.end(), [&](const AudioDeviceDescriptor& d) {
    return d.identifier == configured.identifier || d.name == configured.name;
  });
  if (match == devices.end()) {
    log->debug("Device for channel ({}) is unavailable. {}", channelText, configured.description().toStdString());
    return false;
  }
  if (*match == configured) {
    log->debug("Device for channel ({} is up to date", channelText);
    return false;
  }
  log->debug("Relinking device {} to {}", configured.shortDescription().toStdString(),
             match->shortDescription().toStdString());
  local->device = *match;
  local->refreshChannel();
  return true;
}

}  // namespace quorvel
