#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel::Scenes {

// Window identifiers start with the identifier of the kind of window that made them.
inline const QString kMain = QStringLiteral("main");
inline const QString kTranscriptView = QStringLiteral("transcript-view");
inline const QString kSettings = QStringLiteral("settings");
inline const QString kAbout = QStringLiteral("about");
inline const QString kActivityLog = QStringLiteral("activity-log");
inline const QString kMatrix = QStringLiteral("matrix");

// "main-<CONFIGURATION UUID>": one main window per configuration.
QString mainWindowIdentifier(const QUuid& configurationID);
// "transcript-view-<ITEM UUID>", or "transcript-view-default" without an item.
QString transcriptWindowIdentifier(const std::optional<QUuid>& itemID);

// Case-sensitive prefix test; an identifier shorter than the prefix does not match.
bool identifierHasPrefix(const QString& identifier, const QString& prefix);

}  // namespace quorvel::Scenes
