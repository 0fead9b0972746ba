/*
 * Renders a point in time as text through ICU, using a locale name and zone id fixed at
 * construction. The default constructor delegates with the user's display locale and the system
 * zone. Each format() call builds its own ICU formatter, so calls share only those two strings.
 */
#include "Data/ExportDateFormatter.h"

#include "CommonHelpers/LocaleDisplayName.h"

#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace quorvel {

ExportDateFormatter::ExportDateFormatter()
    : ExportDateFormatter(LocaleDisplayName::currentDisplayLocale(), QTimeZone::systemTimeZoneId()) {}

ExportDateFormatter::ExportDateFormatter(QString localeName, QByteArray timeZoneID)
    : localeName_(std::move(localeName)), timeZoneID_(std::move(timeZoneID)) {}

QString ExportDateFormatter::format(const QDateTime& date) const {
  const icu::Locale locale(localeName_.toUtf8().constData());
  std::unique_ptr<icu::DateFormat> formatter(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
  // ICU can fail to make a formatter; the caller then still gets a readable date, as ISO text in
  // UTC.
  if (!formatter) return date.toUTC().toString(Qt::ISODate);
  const QByteArray zone = timeZoneID_.isEmpty() ? QByteArrayLiteral("UTC") : timeZoneID_;
  // The formatter takes ownership of the zone, so it must not be deleted here.
  formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
  icu::UnicodeString text;
  formatter->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace quorvel
