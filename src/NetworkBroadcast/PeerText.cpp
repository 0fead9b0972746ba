/*
 * Bounds and cleans text from other machines. Cutting works on UTF-8 bytes through
 * characterBoundary(), cleaning on decoded UTF-16 units through two shared character tests. name()
 * only cuts, line() cuts and then cleans onto one line, and label() chains both; entry text has
 * separate steps for cleaning and cutting, which the caller combines.
 */
#include "NetworkBroadcast/PeerText.h"

#include "Logging/ReorderingMarks.h"

#include <algorithm>

namespace quorvel {

namespace {

// The tab is included because a one-line label turns it into a space like the breaks;
// cleanEntryText() must therefore test for it first.
bool endsPeerLine(char16_t c) {
  return c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// Controls, and the marks that change the order text is shown in.
bool hidesOrReorders(QChar c) { return c.category() == QChar::Other_Control || isReorderingMark(c.unicode()); }

// Nothing to clean: printable ASCII and line feeds.
bool plainEntryText(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '\n' || (byte >= 0x20 && byte < 0x7F);
  });
}

}  // namespace

// With "aé" (61 C3 A9) and limit 2, text[2] is the continuation byte A9, so end steps back to 1
// and the whole "é" is left out.
std::size_t PeerText::characterBoundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t end = limit;
  // Continuation bytes (10xxxxxx) belong to the character that starts before them.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

QString PeerText::name(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(characterBoundary(bytes, kMaxNameBytes)));
}

QString PeerText::label(const std::string& bytes) { return line(name(bytes)); }

QString PeerText::line(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  const auto kept = characterBoundary(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                      kMaxLineBytes);
  QString result = QString::fromUtf8(bytes.constData(), static_cast<qsizetype>(kept));
  // Each unit is replaced by exactly one other, so the text can be changed in place.
  for (QChar& c : result) {
    if (endsPeerLine(c.unicode())) {
      c = QLatin1Char(' ');
    } else if (hidesOrReorders(c)) {
      c = QChar::ReplacementCharacter;
    }
  }
  return result;
}

// "a\r\nb\tc" becomes "a\nb c". Cleaning can lengthen the text: a one-byte control character
// becomes U+FFFD, which takes three bytes in UTF-8.
void PeerText::cleanEntryText(std::string& text) {
  // Plain ASCII, tabs excepted, skips the decoding and is left untouched.
  if (plainEntryText(text)) return;
  const QString sent = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QString kept;
  kept.reserve(sent.size());
  for (qsizetype i = 0; i < sent.size(); ++i) {
    const QChar c = sent[i];
    if (c == u'\t') {
      kept += QLatin1Char(' ');
    } else if (c == u'\r' && i + 1 < sent.size() && sent[i + 1] == u'\n') {
      continue;  // one break, written by the "\n" that follows
    } else if (endsPeerLine(c.unicode())) {
      kept += QLatin1Char('\n');
    } else if (hidesOrReorders(c)) {
      kept += QChar::ReplacementCharacter;
    } else {
      kept += c;
    }
  }
  text = kept.toStdString();
}

bool PeerText::boundEntryText(std::string& text) {
  if (text.size() <= kMaxEntryTextBytes) return false;
  text.resize(characterBoundary(text, kMaxEntryTextBytes));
  return true;
}

}  // namespace quorvel
