/*
 * Reads the API settings, replacing an unusable port with the default.
 */
#include "Data/ApiSettings.h"

namespace quorvel {

int ApiSettings::validPort(const QVariant& stored) {
  bool ok = false;
  // Checked at full width: 65616 is refused here, whereas cut to 16 bits it would pass as 80.
  const qlonglong value = stored.toLongLong(&ok);
  if (!ok || value < 1 || value > 65535) return kDefaultPort;
  return static_cast<int>(value);
}

ApiSettings ApiSettings::read(const QSettings& settings) {
  ApiSettings result;
  result.enabled = settings.value(kEnabledKey, false).toBool();
  result.port = validPort(settings.value(kPortKey));
  result.authEnabled = settings.value(kAuthEnabledKey, false).toBool();
  return result;
}

}  // namespace quorvel
