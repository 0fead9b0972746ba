#include "UI/Transcript/RelativeTimeLabel.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvel {
namespace {

QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The plain "C" locale of a bare system has no plural rules in ICU ("1 minutes ago"); its
// texts are English, so it formats as US English.
icu::Locale icuLocale(const QLocale& locale) {
  if (locale.language() == QLocale::C) return icu::Locale("en", "US");
  return icu::Locale(locale.name().toUtf8().constData());
}

// "3 minutes ago" in the locale's long style; the largest whole unit of the age.
QString relativePhrase(double elapsed, const QLocale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(icuLocale(locale), nullptr, UDAT_STYLE_LONG,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  const double minutes = std::floor(elapsed / 60.0);
  icu::UnicodeString out;
  if (U_SUCCESS(status)) {
    if (minutes >= 60) {
      formatter.format(std::floor(minutes / 60.0), UDAT_DIRECTION_LAST, UDAT_RELATIVE_HOURS, out, status);
    } else {
      formatter.format(minutes, UDAT_DIRECTION_LAST, UDAT_RELATIVE_MINUTES, out, status);
    }
  }
  if (U_FAILURE(status)) return QStringLiteral("%1 min ago").arg(static_cast<int>(minutes));
  return fromIcu(out);
}

QString formatDate(const QDateTime& date, icu::DateFormat::EStyle dateStyle, const QLocale& locale) {
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(dateStyle, icu::DateFormat::kShort, icuLocale(locale)));
  if (!format) return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
  icu::UnicodeString out;
  format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), out);
  return fromIcu(out);
}

}  // namespace

RelativeTimeLabel relativeTimeLabel(const QDateTime& date, const QDateTime& now, const QLocale& locale) {
  const double elapsed = (now.toMSecsSinceEpoch() - date.toMSecsSinceEpoch()) / 1000.0;
  if (elapsed <= 5) return {QStringLiteral("Just now"), 5 - elapsed};
  if (elapsed <= 30) return {QStringLiteral("A few seconds ago"), 30 - elapsed};
  if (elapsed <= 60) return {QStringLiteral("Less than a minute ago"), 60 - elapsed};
  // Refreshed when the label next changes (the next whole minute, the end of the band), so
  // labels never lag and entries keep their order.
  if (elapsed <= 3600) return {relativePhrase(elapsed, locale), std::min(60.0 - std::fmod(elapsed, 60.0), 3600.0 - elapsed)};
  if (elapsed <= 43200) return {formatDate(date, icu::DateFormat::kNone, locale), 43200.0 - elapsed};
  return {formatDate(date, icu::DateFormat::kMedium, locale), std::nullopt};
}

}  // namespace quorvel
