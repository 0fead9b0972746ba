#pragma once

#include "DocumentSchema/DocumentTypes.h"
#include "Model/AutoClearOptions.h"
#include "Model/LanguageMode.h"
#include "Model/NetworkSettings.h"

#include <optional>

namespace quorvel {

// The application-wide settings values and their document messages.
QVNetworkConfiguration makeNetworkConfigurationMessage(const NetworkSettings& settings);
// A stored port above 65535 is read as 65535.
NetworkSettings networkSettings(const QVNetworkConfiguration& message);

QVAutoClear makeAutoClearMessage(const AutoClearOptions& options);
AutoClearOptions autoClearOptions(const QVAutoClear& message);

QVLanguageMode makeLanguageModeMessage(LanguageMode mode);
// None for a number without a case (2, 9 or anything unknown to this version).
std::optional<LanguageMode> languageMode(int storedValue);

}  // namespace quorvel
