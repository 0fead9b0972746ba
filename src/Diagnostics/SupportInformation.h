#pragma once

#include "Diagnostics/BundleInfo.h"
#include "Diagnostics/SystemFacts.h"

#include <QString>

namespace quorvel::Diagnostics {

// "System Information:\n    Model: …\"\n    CPU: N cores\"\n    RAM: N MB\"\n    OS: …\"".
QString systemInformation(const SystemFacts& facts);
QString systemInformation();

QString modelIdentifier();

// "App Information:\n    Version: …\n    Build: …", "Unknown" for an absent value.
QString appInformation(const BundleInfo& bundle);
QString appInformation();

// The body of a new support e-mail, naming the app, version and build ("⚠️" when absent).
QString supportEmailBody(const BundleInfo& bundle);
QString supportEmailBody();

}  // namespace quorvel::Diagnostics
