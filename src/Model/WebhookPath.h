#pragma once

#include <QString>

namespace quorvel {

// The one form of a webhook path, below "/api/v1/webhooks/": its segments joined by single
// slashes, without a slash at either end ("/door//bell/" is "door/bell"). Stored paths and the
// paths of incoming requests are both put in this form before they are compared.
QString normalizedWebhookPath(const QString& path);
// Whether two paths name the same webhook: the same normalized form, compared in Unicode NFC.
bool sameWebhookPath(const QString& a, const QString& b);

}  // namespace quorvel
