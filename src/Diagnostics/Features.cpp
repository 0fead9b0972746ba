/*
 * Asks the installed feature-flag client for a flag by its string key; a flag is on only if that
 * client answers true.
 */
#include "Diagnostics/Features.h"

#include "Diagnostics/DiagnosticsClients.h"

namespace quorvel::Features {

QString flagKey(Flag flag) {
  switch (flag) {
    case Flag::speechSynthesis: return QStringLiteral("speech-synthesis");
  }
  return {};
}

bool isEnabled(Flag flag) {
  const auto client = DiagnosticsClients::featureFlags();
  if (!client) return false;
  return client->boolValue(flagKey(flag)).value_or(false);
}

}  // namespace quorvel::Features
