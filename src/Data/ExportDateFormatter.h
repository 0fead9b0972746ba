#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace quorvel {

// The time shown in an exported transcript heading: abbreviated date and short time
// ("Dec 14, 2026, 8:43 AM" in English) in a locale and time zone.
class ExportDateFormatter {
 public:
  // The user's locale and the system time zone.
  ExportDateFormatter();
  // An ICU locale name ("en_US", "de_DE") and an IANA zone ("UTC", "Europe/Berlin").
  ExportDateFormatter(QString localeName, QByteArray timeZoneID);

  QString format(const QDateTime& date) const;

 private:
  QString localeName_;
  QByteArray timeZoneID_;
};

}  // namespace quorvel
