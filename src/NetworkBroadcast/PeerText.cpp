#include "NetworkBroadcast/PeerText.h"

namespace quorvel {

namespace {

bool endsPeerLine(char16_t c) {
  return c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// Controls, and the embeddings, overrides, isolates and marks that change the order text is shown in.
bool hidesOrReorders(QChar c) {
  const char16_t u = c.unicode();
  return c.category() == QChar::Other_Control || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
         u == 0x200E || u == 0x200F || u == 0x061C;
}

}  // namespace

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
  for (QChar& c : result) {
    if (endsPeerLine(c.unicode())) {
      c = QLatin1Char(' ');
    } else if (hidesOrReorders(c)) {
      c = QChar::ReplacementCharacter;
    }
  }
  return result;
}

bool PeerText::boundEntryText(std::string& text) {
  if (text.size() <= kMaxEntryTextBytes) return false;
  text.resize(characterBoundary(text, kMaxEntryTextBytes));
  return true;
}

}  // namespace quorvel
