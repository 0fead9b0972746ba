/*
 * Converts an OSC destination to its document message and back. Reading is the more lenient
 * direction: it replaces an unusable id, limits the port and treats an empty device profile as
 * none.
 */
#include "Data/OSCDestination.h"

#include "DocumentSchema/PlatformConversions.h"

#include <algorithm>

namespace quorvel {

QVOSCDestination makeOSCDestinationMessage(const OSCDestination& destination) {
  QVOSCDestination message;
  *message.mutable_id() = makeUUID(destination.id);
  message.set_name(destination.name.toStdString());
  message.set_host(destination.host.toStdString());
  message.set_port(destination.port);
  message.set_enabled(destination.isEnabled);
  message.set_transport(destination.transport == OSCDestination::Transport::tcp ? document::OSC_TRANSPORT_TCP
                                                                                 : document::OSC_TRANSPORT_UDP);
  // Left unset when there is no profile, which reads back as empty and so as none; a profile that
  // is present but empty also returns as none.
  if (destination.deviceProfile) message.set_device_profile(destination.deviceProfile->toStdString());
  return message;
}

OSCDestination oscDestination(const QVOSCDestination& message) {
  OSCDestination destination;
  destination.id = uuidOrNewRandom(message.id());
  destination.name = QString::fromStdString(message.name());
  destination.host = QString::fromStdString(message.host());
  // Limited before narrowing to 16 bits, since 70000 would otherwise wrap to 4464.
  destination.port = static_cast<std::uint16_t>(std::min<std::uint32_t>(message.port(), 65535));
  destination.isEnabled = message.enabled();
  // Any transport value other than TCP reads as UDP.
  destination.transport =
      message.transport() == document::OSC_TRANSPORT_TCP ? OSCDestination::Transport::tcp : OSCDestination::Transport::udp;
  if (!message.device_profile().empty()) destination.deviceProfile = QString::fromStdString(message.device_profile());
  return destination;
}

}  // namespace quorvel
