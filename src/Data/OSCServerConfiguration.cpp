/*
 * Converts the OSC server settings to their document message and back. Port 0 serves as the marker
 * for settings never stored, so reading picks between defaults and stored values by it.
 */
#include "Data/OSCServerConfiguration.h"

#include <algorithm>

namespace quorvel {

QVOSCServerConfiguration makeOSCServerConfigurationMessage(const OSCServerConfiguration& configuration) {
  QVOSCServerConfiguration message;
  message.set_enabled(configuration.isEnabled);
  message.set_receive_port(configuration.receivePort);
  message.set_enable_udp(configuration.enableUDP);
  message.set_enable_tcp(configuration.enableTCP);
  if (configuration.interface) message.set_interface(configuration.interface->toStdString());
  return message;
}

OSCServerConfiguration oscServerConfiguration(const QVOSCServerConfiguration& message) {
  OSCServerConfiguration configuration;
  configuration.isEnabled = message.enabled();
  // The stored UDP and TCP flags are ignored along with the port: saving port 0 with TCP off reads
  // back as 9000 with both on. The enabled flag is kept either way.
  if (message.receive_port() == 0) {
    configuration.receivePort = OSCServerConfiguration::kDefaultReceivePort;
    configuration.enableUDP = true;
    configuration.enableTCP = true;
  } else {
    // Limited before narrowing, so 65536 becomes 65535 and does not wrap to 0.
    configuration.receivePort = static_cast<std::uint16_t>(std::min<std::uint32_t>(message.receive_port(), 65535));
    configuration.enableUDP = message.enable_udp();
    configuration.enableTCP = message.enable_tcp();
  }
  if (!message.interface().empty()) configuration.interface = QString::fromStdString(message.interface());
  return configuration;
}

}  // namespace quorvel
