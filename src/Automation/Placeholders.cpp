#include "Automation/Placeholders.h"

#include "CommonHelpers/PlaceholderPattern.h"

#include <QRegularExpression>

namespace quorvel {

QString resolvePlaceholders(const QString& text, const std::optional<AutomationEvent>& event) {
  const QRegularExpression& placeholder = PlaceholderPattern::expression();
  QString result;
  qsizetype last = 0;
  auto matches = placeholder.globalMatch(text);
  while (matches.hasNext()) {
    const auto match = matches.next();
    result += QStringView(text).mid(last, match.capturedStart(0) - last);
    if (event) result += event->valueFor(match.captured(1)).value_or(QString());
    last = match.capturedEnd(0);
  }
  result += QStringView(text).mid(last);
  return result;
}

OSCArgument resolvingPlaceholders(const OSCArgument& argument, const std::optional<AutomationEvent>& event) {
  if (const auto* text = argument.asString()) return OSCArgument::string(resolvePlaceholders(*text, event));
  return argument;
}

}  // namespace quorvel
