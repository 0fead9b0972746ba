#pragma once

#include "Automation/AutomationEvent.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// An OSC address pattern as a regular expression with its capture names in order.
struct OSCPatternExpression {
  QString expression;
  QStringList captureNames;
};
OSCPatternExpression oscRegularExpression(const QString& pattern);

// An OSC address pattern compiled once: "*" one level, "?" one character, "[...]" / "[!...]" a
// class, "{a,b}" a choice, "{name}" a named capture, "/**" any depth; everything else literal.
// "/*" and "*" match every address. Keep one per pattern text and match many addresses with it.
class OSCAddressPattern {
 public:
  explicit OSCAddressPattern(const QString& pattern = {});

  // The error text when the pattern's expression cannot be compiled; none when fine.
  std::optional<QString> error() const;
  // Captures when the whole address matches (case counts); none otherwise. The pattern's own
  // text matches (without captures) even when its expression cannot be compiled; nothing else
  // does then.
  std::optional<CapturedValues> match(const QString& address) const;

  const QString& pattern() const { return pattern_; }

 private:
  QString pattern_;
  bool matchesEverything_ = false;
  bool valid_ = true;
  // The text before the first special character: an address without it cannot match, which
  // settles most addresses without running the expression.
  QString literalPrefix_;
  QStringList captureNames_;
  QRegularExpression expression_;
};

}  // namespace quorvel
