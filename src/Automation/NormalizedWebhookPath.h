#pragma once

#include <QString>

namespace quorvel {

// A webhook path as it is compared: without leading, trailing or repeated slashes, so
// "/door", "door" and "//door/" name the same webhook. Case and everything else count.
QString normalizedWebhookPath(const QString& path);

}  // namespace quorvel
