#pragma once

#include <QString>
#include <QUrl>

namespace quorvel {

// The maker's page about OSC in this program: every link to it opens this one address.
inline QUrl oscDocumentationUrl() { return QUrl(QStringLiteral("https://quorvel.com/docs/osc")); }

}  // namespace quorvel
