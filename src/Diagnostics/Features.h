#pragma once

#include <QString>

namespace quorvel::Features {

enum class Flag { speechSynthesis };

// The flag's key in the feature-flag client: "speech-synthesis".
QString flagKey(Flag flag);

// The flag's value in the feature-flag client; false when no client has been started or it
// holds no value for the flag. The facade never starts the client (the application does).
bool isEnabled(Flag flag);

}  // namespace quorvel::Features
