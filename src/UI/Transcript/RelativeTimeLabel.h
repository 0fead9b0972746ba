#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace quorvel {

// An entry's time label and how many seconds later it may read differently (none: final).
struct RelativeTimeLabel {
  QString label;
  std::optional<double> refreshAfter;
  bool operator==(const RelativeTimeLabel&) const = default;
};

// "Just now" up to 5 s, "A few seconds ago" up to 30 s, "Less than a minute ago" up to 60 s,
// then a relative phrase up to an hour, the time of day up to 12 hours, date and time after.
// A future date counts as a negative age.
RelativeTimeLabel relativeTimeLabel(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale());

}  // namespace quorvel
