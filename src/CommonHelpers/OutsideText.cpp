#include "CommonHelpers/OutsideText.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace quorvel {

std::string OutsideText::cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // Back off from the limit to the start of the character it falls in.
  auto end = static_cast<std::int32_t>(limit);
  U8_SET_CP_START(reinterpret_cast<const std::uint8_t*>(text.data()), 0, end);
  return std::string(text.substr(0, static_cast<std::size_t>(end)));
}

QString OutsideText::cut(const QString& text, std::size_t limit) {
  // A UTF-16 unit is at most three bytes of UTF-8: shorter texts fit as they are.
  if (static_cast<std::size_t>(text.size()) * 3 <= limit) return text;
  const QByteArray utf8 = text.toUtf8();
  if (static_cast<std::size_t>(utf8.size()) <= limit) return text;
  return QString::fromStdString(cut(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), limit));
}

}  // namespace quorvel
