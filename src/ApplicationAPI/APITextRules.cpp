/*
 * Accepts or refuses text from API requests without changing it, and turns decimal text into
 * integers. The checks share no state and need no order among themselves. Empty text passes the
 * checks that only look for forbidden characters and fails those that need a header name, a number
 * or an address, so callers must test for emptiness where it matters.
 */
#include "ApplicationAPI/APITextRules.h"

#include "CommonHelpers/PlaceholderPattern.h"
#include "CommonHelpers/UuidRawValue.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

namespace quorvel {

namespace {

// Tab is a control character in Unicode, so the category test alone would miss it; line feeds fail
// both tests.
bool isTrimmable(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

}  // namespace

bool APITextRules::isBlank(std::string_view text) {
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  for (QChar c : s) {
    if (!isTrimmable(c)) return false;
  }
  return true;
}

bool APITextRules::isUuid(std::string_view text) { return UuidRawValue::fromText(text).has_value(); }

bool APITextRules::isLocaleIdentifier(std::string_view text) {
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '@' || c == '=' || c == '.' || c == ';';
    if (!ok) return false;
  }
  return true;
}

bool APITextRules::equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first, since std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool APITextRules::isActionTarget(std::string_view text) {
  if (equalsIgnoringCase(text, "all") || equalsIgnoringCase(text, "selected")) return true;
  // Text shorter than the prefix gives a shorter substr(), which then differs in size: "dyn" goes
  // on to the UUID test.
  constexpr std::string_view kDynamic = "dynamic:";
  // An empty name too: the editor stores "dynamic:" the moment the kind is picked.
  if (equalsIgnoringCase(text.substr(0, kDynamic.size()), kDynamic)) return true;
  return isUuid(text);
}

bool APITextRules::isWebURL(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ') return false;
  }
  // A template is checked as the address it becomes, with a plain word in every placeholder.
  const QString address = PlaceholderPattern::replacedBy(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QStringLiteral("x"));
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

bool APITextRules::isHeaderName(std::string_view text) {
  if (text.empty()) return false;
  constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    kTokenMarks.find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

bool APITextRules::isHeaderValue(std::string_view text) {
  for (char c : text) {
    // Unsigned, so that the bytes of UTF-8 text, 0x80 and up, are not taken for negative numbers
    // below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) return false;
  }
  return true;
}

std::optional<std::int64_t> APITextRules::parseInt64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate as a negative number so the smallest value fits.
  std::int64_t value = 0;
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tested before multiplying, so nothing overflows. With value -922337203685477580 the digit 8
    // passes and gives the smallest int64; for 9 the bound becomes -922337203685477579 and the
    // text is refused.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The smallest value has no positive counterpart: "9223372036854775808" without a minus ends
    // here.
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

bool APITextRules::isInt32Text(std::string_view text) {
  const auto value = parseInt64(text);
  return value && *value >= std::numeric_limits<std::int32_t>::min() &&
         *value <= std::numeric_limits<std::int32_t>::max();
}

bool APITextRules::isPortText(std::string_view text) {
  // At most five digits reach std::stoul, so the number cannot overflow; "00080" passes and
  // "65536" fails below.
  if (text.empty() || text.size() > 5) return false;
  if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) return false;
  return std::stoul(std::string(text)) <= 65535;
}

}  // namespace quorvel
