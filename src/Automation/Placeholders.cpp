#include "Automation/Placeholders.h"

#include "CommonHelpers/OutsideText.h"
#include "CommonHelpers/PlaceholderPattern.h"

#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace quorvel {
namespace {

// Fills the placeholders of `text`; `insert(before, value)` gives what stands for a value,
// `before` being the template's text since the previous placeholder.
template <typename Insert>
QString fillPlaceholders(const QString& text, const std::optional<AutomationEvent>& event, Insert insert) {
  // Values come from outside (OSC arguments, entry texts, webhook bodies) and a template may
  // repeat them: the result is bounded like any outside text, and stops growing once past it.
  constexpr auto kBound = static_cast<qsizetype>(OutsideText::kTextLimit);
  QString result;
  qsizetype last = 0;
  auto matches = PlaceholderPattern::expression().globalMatch(text);
  while (matches.hasNext() && result.size() <= kBound) {
    const auto match = matches.next();
    const QString name = match.captured(1);
    std::optional<QString> value = event ? event->valueFor(name) : std::nullopt;
    if (!value && !AutomationEvent::isPlaceholderName(name)) continue;  // braces of the text itself
    const QStringView before = QStringView(text).mid(last, match.capturedStart(0) - last);
    result += before;
    result += insert(before, value.value_or(QString()));
    last = match.capturedEnd(0);
  }
  if (result.size() <= kBound) result += QStringView(text).mid(last);
  return OutsideText::cut(result, OutsideText::kTextLimit);
}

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

bool namesJson(const std::map<QString, QString>& headers, const std::optional<AutomationEvent>& event) {
  for (const auto& [name, value] : headers) {
    if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) != 0) continue;
    const QString type = resolveHeaderValue(value, event).section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type == QLatin1String("application/json") ||
           (type.endsWith(QLatin1String("+json")) && type.contains(QLatin1Char('/')));
  }
  return false;
}

// Follows a JSON template's own text to tell whether a placeholder stands inside a string.
class JsonStringTracker {
 public:
  void read(QStringView text) {
    for (const QChar c : text) {
      if (!inString_) {
        inString_ = c == QLatin1Char('"');
      } else if (escaped_) {
        escaped_ = false;
      } else if (c == QLatin1Char('\\')) {
        escaped_ = true;
      } else if (c == QLatin1Char('"')) {
        inString_ = false;
      }
    }
  }
  bool inString() const { return inString_; }

 private:
  bool inString_ = false;
  bool escaped_ = false;
};

QString jsonValue(const QString& value, bool inString) {
  const std::string utf8 = value.toStdString();
  if (!inString && nlohmann::json::accept(utf8)) return value;
  const std::string quoted = nlohmann::json(utf8).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const QString text = QString::fromStdString(quoted);
  return inString ? text.mid(1, text.size() - 2) : text;
}

}  // namespace

QString resolvePlaceholders(const QString& text, const std::optional<AutomationEvent>& event) {
  return fillPlaceholders(text, event, [](QStringView, const QString& value) { return value; });
}

OSCArgument resolvingPlaceholders(const OSCArgument& argument, const std::optional<AutomationEvent>& event) {
  if (const auto* text = argument.asString()) return OSCArgument::string(resolvePlaceholders(*text, event));
  return argument;
}

tl::expected<QString, QString> resolveURLTemplate(const QString& url, const std::optional<AutomationEvent>& event) {
  const QString head = PlaceholderPattern::urlHead(url);
  if (PlaceholderPattern::setsSchemeOrHost(url)) return tl::unexpected(PlaceholderPattern::schemeOrHostError());
  const QString tail = url.mid(head.size());
  const QString resolved = head + fillPlaceholders(tail, event, [](QStringView, const QString& value) {
                             return QString::fromLatin1(QUrl::toPercentEncoding(value));
                           });
  // With neutral values in their places the template shows which dot segments are its own.
  const QString neutral = head + fillPlaceholders(tail, event, [](QStringView, const QString&) { return QStringLiteral("x"); });
  if (dotSegments(QUrl(resolved)) > dotSegments(QUrl(neutral)))
    return tl::unexpected(QStringLiteral("a value would change the path"));
  return resolved;
}

QString resolveHeaderValue(const QString& value, const std::optional<AutomationEvent>& event) {
  QString resolved = resolvePlaceholders(value, event);
  resolved.removeIf([](QChar c) { return (c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f; });
  return resolved;
}

QString resolveRequestBody(const HTTPRequestPayload& request, const std::optional<AutomationEvent>& event) {
  if (!namesJson(request.headers, event)) return resolvePlaceholders(request.body, event);
  JsonStringTracker tracker;
  return fillPlaceholders(request.body, event, [&tracker](QStringView before, const QString& value) {
    tracker.read(before);
    return jsonValue(value, tracker.inString());
  });
}

}  // namespace quorvel
