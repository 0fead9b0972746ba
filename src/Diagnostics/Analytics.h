#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace quorvel::Analytics {

// Properties arrive as a QVariantMap whose values may be of any type. An analytics event can
// carry only plain values: bool, integers, floating-point numbers, QString, QDateTime, QUrl,
// QUuid, and lists (QVariantList, QStringList) and maps (QVariantMap) made only of those.
// Entries with any other value (null, invalid, QObject pointers, custom types, ...) are dropped.
bool isCarriable(const QVariant& value);

// The entries of `properties` that an event can carry; keys stay as they are.
QVariantMap carriableProperties(const QVariantMap& properties);

// Hands one event, with the carriable properties or none, to the analytics client. Nothing
// happens before the client has been started (Diagnostics::start) or when it is off.
void track(const QString& event, const std::optional<QVariantMap>& properties = std::nullopt);

}  // namespace quorvel::Analytics
