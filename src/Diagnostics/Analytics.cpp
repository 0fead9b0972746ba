/*
 * Reduces event properties to plain values and hands the event to the installed analytics client.
 * track() looks the client up first, so without one no filtering is done. With one, the properties
 * go through carriableProperties(), which asks isCarriable() about each entry.
 */
#include "Diagnostics/Analytics.h"

#include "Diagnostics/DiagnosticsClients.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace quorvel::Analytics {

// Judges by stored type, so an empty string passes. Lists and maps are checked recursively: one
// bad element rejects the whole container, while an empty one passes.
bool isCarriable(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QDateTime:
    case QMetaType::QUrl:
    case QMetaType::QUuid:
    case QMetaType::QStringList:
      return true;
    case QMetaType::QVariantList: {
      const QVariantList list = value.toList();
      return std::all_of(list.begin(), list.end(), [](const QVariant& v) { return isCarriable(v); });
    }
    case QMetaType::QVariantMap: {
      const QVariantMap map = value.toMap();
      return std::all_of(map.begin(), map.end(), [](const QVariant& v) { return isCarriable(v); });
    }
    default:
      return false;
  }
}

QVariantMap carriableProperties(const QVariantMap& properties) {
  QVariantMap kept;
  for (auto it = properties.begin(); it != properties.end(); ++it) {
    if (isCarriable(it.value())) kept.insert(it.key(), it.value());
  }
  return kept;
}

void track(const QString& event, const std::optional<QVariantMap>& properties) {
  const auto client = DiagnosticsClients::analytics();
  if (!client) return;
  // A map whose entries were all dropped still arrives as an empty map, distinct from no
  // properties.
  client->track(event, properties ? std::optional(carriableProperties(*properties)) : std::nullopt);
}

}  // namespace quorvel::Analytics
