/*
 * Packs texts into one HTML document and recovers the translations by position. encode() escapes
 * each text inside a numbered paragraph; decode() finds the paragraphs in the output, reads the
 * number and undoes the escaping.
 */
#include "Platform/Translation/ApertiumBatchFormat.h"

#include <QRegularExpression>

namespace quorvel {

namespace {

// Keeps a "</p>" within a text from closing its paragraph early.
QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// Decodes in a single pass, so output is not decoded again: "&amp;lt;" becomes "&lt;", not "<".
QString unescaped(const QString& html) {
  static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6}|[A-Za-z]+);"));
  QString result;
  result.reserve(html.size());
  qsizetype last = 0;
  auto it = entity.globalMatch(html);
  while (it.hasNext()) {
    const auto match = it.next();
    // Copies the plain text between the previous entity and this one.
    result += QStringView(html).mid(last, match.capturedStart() - last);
    last = match.capturedEnd();
    const QString name = match.captured(1);
    if (name.startsWith(QLatin1Char('#'))) {
      bool ok = false;
      const uint code = (name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X')))
                            ? name.mid(2).toUInt(&ok, 16)
                            : name.mid(1).toUInt(&ok, 10);
      // Zero, surrogates and values beyond the Unicode range fall through and are kept as written,
      // for example "&#xD800;".
      if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
        const char32_t character = code;
        result += QString::fromUcs4(&character, 1);
        // Skips the fallback at the end of the loop, which would append the entity's source text
        // too.
        continue;
      }
    } else if (name == QLatin1String("amp")) {
      result += QLatin1Char('&');
      continue;
    } else if (name == QLatin1String("lt")) {
      result += QLatin1Char('<');
      continue;
    } else if (name == QLatin1String("gt")) {
      result += QLatin1Char('>');
      continue;
    } else if (name == QLatin1String("quot")) {
      result += QLatin1Char('"');
      continue;
    } else if (name == QLatin1String("apos")) {
      result += QLatin1Char('\'');
      continue;
    } else if (name == QLatin1String("nbsp")) {
      result += QChar(0x00A0);
      continue;
    }
    result += match.captured(0);  // unknown entity: keep as written
  }
  result += QStringView(html).mid(last);
  return result;
}

}  // namespace

QByteArray ApertiumBatchFormat::encode(const std::vector<QString>& texts) {
  QString document;
  for (std::size_t index = 0; index < texts.size(); ++index) {
    document += QStringLiteral("<p id=\"q%1\">").arg(index) + escaped(texts[index]) + QStringLiteral("</p>\n");
  }
  return document.toUtf8();
}

std::vector<std::optional<QString>> ApertiumBatchFormat::decode(const QByteArray& output, std::size_t count) {
  // The lazy match ends at the nearest "</p>", keeping neighbouring paragraphs apart, and the
  // option lets a translation span lines.
  static const QRegularExpression paragraph(QStringLiteral("<p id=\"q([0-9]+)\">(.*?)</p>"),
                                            QRegularExpression::DotMatchesEverythingOption);
  std::vector<std::optional<QString>> texts(count);
  auto it = paragraph.globalMatch(QString::fromUtf8(output));
  while (it.hasNext()) {
    const auto match = it.next();
    bool ok = false;
    const qulonglong index = match.captured(1).toULongLong(&ok);
    // The number comes from the output, so it is checked before indexing; for a repeated number
    // the first paragraph wins.
    if (!ok || index >= count || texts[index]) continue;
    // Trimming comes after decoding, so spaces written as entities at either end go too.
    texts[index] = unescaped(match.captured(2)).trimmed();
  }
  return texts;
}

}  // namespace quorvel
