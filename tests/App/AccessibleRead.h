#pragma once

#include "AccessibleDesktop.h"

#include <QString>
#include <QStringList>

namespace quorvel::test {

// What tests/App/SubscriptionInspectorRead.py read of a program's windows on `desktop`: its
// steps (see the script) run in order against the program `pid`.
struct AccessibleRead {
  bool held = false;
  QStringList lines;

  AccessibleRead(const AccessibleDesktop& desktop, qint64 pid, const QStringList& steps);

  // The lines that start with `prefix` ("seen: ", "shown: "), without it.
  QStringList linesStartingWith(const QString& prefix) const;
  // Whether any line holds `text`.
  bool mentions(const QString& text) const;
  QString output() const { return lines.join(QLatin1Char('\n')); }
};

}  // namespace quorvel::test
