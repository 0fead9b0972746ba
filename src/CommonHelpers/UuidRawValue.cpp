/*
 * Converts UUIDs to upper-case text and back. Both fromText() overloads check the exact form with
 * one template before Qt's more lenient parser sees the text.
 */
#include "CommonHelpers/UuidRawValue.h"

namespace quorvel {

namespace {

template <typename Char>
bool isCanonical(const Char* data, qsizetype size) {
  // 32 digits and 4 hyphens; empty text is refused here without reading data.
  if (size != 36) return false;
  for (qsizetype i = 0; i < size; ++i) {
    // A negative char widens to a huge value, which matches none of the ranges below.
    const auto c = static_cast<char32_t>(data[i]);
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != U'-') return false;
      continue;
    }
    const bool hex = (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace

QString UuidRawValue::toText(const QUuid& uuid) {
  return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::string UuidRawValue::toStdString(const QUuid& uuid) { return toText(uuid).toStdString(); }

std::optional<QUuid> UuidRawValue::fromText(QStringView text) {
  if (!isCanonical(text.utf16(), text.size())) return std::nullopt;
  return QUuid::fromString(text);
}

std::optional<QUuid> UuidRawValue::fromText(std::string_view text) {
  if (!isCanonical(text.data(), static_cast<qsizetype>(text.size()))) return std::nullopt;
  // Reading the bytes as Latin-1 is enough, since isCanonical() has let through ASCII alone.
  return QUuid::fromString(QLatin1StringView(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace quorvel
