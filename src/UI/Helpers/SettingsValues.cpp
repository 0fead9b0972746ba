/*
 * Reads integers and Booleans from a QVariant according to its stored type. settingsBool() handles
 * real Booleans and the words itself and leaves the rest to settingsInteger(), counting a non-zero
 * result as true.
 */
#include "UI/Helpers/SettingsValues.h"

#include <QString>

#include <cmath>

namespace quorvel {

std::optional<int> settingsInteger(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short: {
      bool ok = false;
      const int result = value.toInt(&ok);
      return ok ? std::optional(result) : std::nullopt;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = value.toDouble();
      // Only whole numbers within the limit pass: 3.0 gives 3, while 2.5, 3e9 and infinity give
      // none.
      if (!std::isfinite(d) || std::trunc(d) != d || std::abs(d) > 2147483647.0) return std::nullopt;
      return static_cast<int>(d);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      bool ok = false;
      const int result = value.toString().trimmed().toInt(&ok);
      return ok ? std::optional(result) : std::nullopt;
    }
    default:
      // A Boolean ends here too, so a stored true is not read as 1.
      return std::nullopt;
  }
}

bool settingsBool(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      const QString text = value.toString().trimmed().toLower();
      if (text == QLatin1String("true") || text == QLatin1String("yes")) return true;
      // "2" gives true; "0", and words that are not integers, such as "no", give false.
      return settingsInteger(value).value_or(0) != 0;
    }
    default:
      return settingsInteger(value).value_or(0) != 0;
  }
}

}  // namespace quorvel
