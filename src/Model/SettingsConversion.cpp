/*
 * Maps settings values to their stored messages and back, field by field, with text held as UTF-8
 * in the messages. Writing takes values as they are; limits on stored numbers are applied on
 * reading, because a stored message can hold values the settings types cannot.
 */
#include "Model/SettingsConversion.h"

#include <algorithm>

namespace quorvel {

QVNetworkConfiguration makeNetworkConfigurationMessage(const NetworkSettings& settings) {
  QVNetworkConfiguration message;
  message.set_enabled(settings.enabled);
  message.set_broadcast_name(settings.broadcastName.toStdString());
  message.set_port(settings.port);
  message.set_machine_password(settings.machinePassword.toStdString());
  message.set_interface(settings.interface.toStdString());
  return message;
}

NetworkSettings networkSettings(const QVNetworkConfiguration& message) {
  NetworkSettings settings;
  settings.enabled = message.enabled();
  settings.broadcastName = QString::fromStdString(message.broadcast_name());
  // The minimum is taken before narrowing: 70000 becomes 65535, where a bare cast would wrap it to
  // 4464.
  settings.port = static_cast<std::uint16_t>(std::min<std::uint32_t>(message.port(), 65535));
  settings.machinePassword = QString::fromStdString(message.machine_password());
  settings.interface = QString::fromStdString(message.interface());
  return settings;
}

QVAutoClear makeAutoClearMessage(const AutoClearOptions& options) {
  QVAutoClear message;
  message.set_enabled(options.enabled);
  message.set_duration(options.duration);
  message.set_only_if_read(options.onlyIfRead);
  return message;
}

AutoClearOptions autoClearOptions(const QVAutoClear& message) {
  return AutoClearOptions{message.enabled(), AutoClearOptions::readDuration(message.duration()), message.only_if_read()};
}

// Relies on both enumerations using the same numbers, so a case added to one needs the same number
// in the other.
QVLanguageMode makeLanguageModeMessage(LanguageMode mode) { return static_cast<QVLanguageMode>(rawValue(mode)); }

std::optional<LanguageMode> languageMode(int storedValue) { return languageModeFromRawValue(storedValue); }

}  // namespace quorvel
