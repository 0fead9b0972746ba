#pragma once

#include <QString>

namespace quorvel {

// A channel or configuration name made safe for a file name or a rich-text heading:
// path separators ("/" and "\") and control characters become "-".
QString safeName(const QString& name);

}  // namespace quorvel
