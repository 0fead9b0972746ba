#include "NetworkBroadcast/PeerText.h"

namespace quorvel {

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

bool PeerText::boundEntryText(std::string& text) {
  if (text.size() <= kMaxEntryTextBytes) return false;
  text.resize(characterBoundary(text, kMaxEntryTextBytes));
  return true;
}

}  // namespace quorvel
