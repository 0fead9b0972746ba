#include "Automation/Placeholders.h"

#include "CommonHelpers/OutsideText.h"
#include "CommonHelpers/PlaceholderPattern.h"

#include <QRegularExpression>
#include <QUrl>

namespace quorvel {
namespace {

// Path segments that are "." or "..", which a server resolves by moving up the path.
int dotSegments(const QUrl& url) {
  int count = 0;
  // Split while an encoded "/" is still text of its segment.
  for (const auto& encoded : url.path(QUrl::FullyEncoded).split(QLatin1Char('/'))) {
    const QString segment = QUrl::fromPercentEncoding(encoded.toLatin1());
    if (segment == QLatin1String(".") || segment == QLatin1String("..")) ++count;
  }
  return count;
}

}  // namespace

QString resolvePlaceholders(const QString& text, const std::optional<AutomationEvent>& event,
                            const std::function<QString(const QString&)>& encode) {
  // Values come from outside (OSC arguments, entry texts, webhook bodies) and a template may
  // repeat them: the result is bounded like any outside text, and stops growing once past it.
  constexpr auto kBound = static_cast<qsizetype>(OutsideText::kTextLimit);
  QString result;
  qsizetype last = 0;
  auto matches = PlaceholderPattern::expression().globalMatch(text);
  while (matches.hasNext() && result.size() <= kBound) {
    const auto match = matches.next();
    result += QStringView(text).mid(last, match.capturedStart(0) - last);
    if (event) {
      const QString value = event->valueFor(match.captured(1)).value_or(QString());
      result += encode ? encode(value) : value;
    }
    last = match.capturedEnd(0);
  }
  if (result.size() <= kBound) result += QStringView(text).mid(last);
  return OutsideText::cut(result, OutsideText::kTextLimit);
}

QString resolvePlaceholders(const QString& text, const std::optional<AutomationEvent>& event) {
  return resolvePlaceholders(text, event, {});
}

OSCArgument resolvingPlaceholders(const OSCArgument& argument, const std::optional<AutomationEvent>& event) {
  if (const auto* text = argument.asString()) return OSCArgument::string(resolvePlaceholders(*text, event));
  return argument;
}

tl::expected<QString, QString> resolveURLTemplate(const QString& url, const std::optional<AutomationEvent>& event) {
  const QString head = PlaceholderPattern::urlHead(url);
  if (PlaceholderPattern::setsSchemeOrHost(url)) return tl::unexpected(PlaceholderPattern::schemeOrHostError());
  const QString tail = url.mid(head.size());
  const QString resolved = head + resolvePlaceholders(tail, event, [](const QString& value) {
                             return QString::fromLatin1(QUrl::toPercentEncoding(value));
                           });
  // With neutral values in their places the template shows which dot segments are its own.
  const QString neutral =
      head + resolvePlaceholders(tail, AutomationEvent{WebhookAutomationEvent{}}, [](const QString&) {
        return QStringLiteral("x");
      });
  if (dotSegments(QUrl(resolved)) > dotSegments(QUrl(neutral)))
    return tl::unexpected(QStringLiteral("a value would change the path"));
  return resolved;
}

QString resolveHeaderValue(const QString& value, const std::optional<AutomationEvent>& event) {
  QString resolved = resolvePlaceholders(value, event);
  resolved.removeIf([](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0); });
  return resolved;
}

}  // namespace quorvel
