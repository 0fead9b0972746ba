/*
 * Translates OSC address patterns into anchored regular expressions and matches addresses against
 * them, returning the text taken by named placeholders. The constructor does the costly work once;
 * match then tries exact text and a literal prefix before it runs the expression. A pattern that
 * does not compile is kept, with its message available from error().
 */
#include "Automation/OSCAddressPattern.h"

#include <algorithm>
#include <iterator>

namespace quorvel {
namespace {

QString escaped(char32_t c) { return QRegularExpression::escape(QString::fromUcs4(&c, 1)); }

// These two match any address, slashes included, whereas a translated "*" would stop at the next
// slash.
bool isMatchAll(const QString& pattern) { return pattern == QLatin1String("/*") || pattern == QLatin1String("*"); }

}  // namespace

// "/cue/{num}/{go,stop}" becomes "^/cue/([^/]+)/(?:go|stop)$" with the capture name "num".
OSCPatternExpression oscRegularExpression(const QString& pattern) {
  // Working on code points keeps a surrogate pair together when "?" or a bracket stands next to
  // it.
  QList<char32_t> chars;
  for (auto c : pattern.toUcs4()) chars.append(char32_t(c));
  const qsizetype n = chars.size();
  OSCPatternExpression result{QStringLiteral("^"), {}};
  QString& out = result.expression;
  qsizetype i = 0;
  while (i < n) {
    const char32_t c = chars[i];
    if (c == U'*') {
      out += QStringLiteral("[^/]*");
      ++i;
    } else if (c == U'?') {
      out += QStringLiteral("[^/]");
      ++i;
    } else if (c == U'[') {
      out += QLatin1Char('[');
      ++i;
      if (i < n && chars[i] == U'!') {
        out += QLatin1Char('^');
        ++i;
      }
      while (i < n && chars[i] != U']') {
        out += QString::fromUcs4(&chars[i], 1);
        ++i;
      }
      out += QLatin1Char(']');
      if (i < n) ++i;  // the closing "]"
    } else if (c == U'{') {
      ++i;
      QList<char32_t> inner;
      while (i < n && chars[i] != U'}') inner.append(chars[i++]);
      if (i < n) ++i;  // the closing "}"
      if (inner.contains(U',')) {
        // Must stay non-capturing: match pairs group k with capture name k - 1, so an extra group
        // would shift the names.
        out += QStringLiteral("(?:");
        for (char32_t d : inner) out += d == U',' ? QStringLiteral("|") : escaped(d);
        out += QLatin1Char(')');
      } else {
        out += QStringLiteral("([^/]+)");
        result.captureNames << QString::fromUcs4(inner.constData(), inner.size());
      }
    } else if (c == U'/' && i + 2 < n && chars[i + 1] == U'*' && chars[i + 2] == U'*') {
      out += QStringLiteral("/.*");
      i += 3;
    } else if (c == U'/') {
      out += QLatin1Char('/');
      ++i;
    } else {
      out += escaped(c);
      ++i;
    }
  }
  out += QLatin1Char('$');
  return result;
}

OSCAddressPattern::OSCAddressPattern(const QString& pattern)
    : pattern_(pattern), matchesEverything_(isMatchAll(pattern)) {
  if (matchesEverything_) return;
  const qsizetype special = std::distance(
      pattern.begin(), std::find_if(pattern.begin(), pattern.end(), [](QChar c) {
        return c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char('{');
      }));
  literalPrefix_ = pattern.left(special);
  auto translated = oscRegularExpression(pattern);
  captureNames_ = std::move(translated.captureNames);
  expression_ = QRegularExpression(translated.expression);
  expression_.optimize();
  valid_ = expression_.isValid();
}

std::optional<QString> OSCAddressPattern::error() const {
  if (valid_) return std::nullopt;
  return expression_.errorString();
}

std::optional<CapturedValues> OSCAddressPattern::match(const QString& address) const {
  // A pattern always matches its own text, also one that cannot be compiled.
  if (matchesEverything_ || pattern_ == address) return CapturedValues{};
  if (!valid_ || !address.startsWith(literalPrefix_)) return std::nullopt;
  const auto found = expression_.match(address);
  // "$" also matches before a final newline; the whole address must be taken.
  if (!found.hasMatch() || found.capturedStart(0) != 0 || found.capturedLength(0) != address.size()) return std::nullopt;
  CapturedValues captures;
  for (qsizetype k = 1; k <= captureNames_.size(); ++k) {
    if (k > found.lastCapturedIndex() || found.capturedStart(int(k)) < 0) continue;
    const QString text = found.captured(int(k));
    // If a name occurs twice, the later value replaces the earlier one; the positions, counted
    // from 1, keep both.
    captures.named[captureNames_[k - 1]] = text;
    captures.positional[k] = text;
  }
  return captures;
}

}  // namespace quorvel
