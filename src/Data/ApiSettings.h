#pragma once

#include <QSettings>

namespace quorvel {

// The local API's own settings keys.
struct ApiSettings {
  static inline const QString kEnabledKey = QStringLiteral("applicationAPIEnabled");
  static inline const QString kPortKey = QStringLiteral("applicationAPIPort");
  static inline const QString kAuthEnabledKey = QStringLiteral("applicationAPIAuthEnabled");
  static constexpr int kDefaultPort = 24480;

  bool enabled = false;
  int port = kDefaultPort;
  bool authEnabled = false;

  // Missing keys read as off and the default port; a stored port that is not a number, below
  // 1 or above 65535 reads as the default port (never cut down to 16 bits).
  static ApiSettings read(const QSettings& settings);
  static int validPort(const QVariant& stored);
};

}  // namespace quorvel
