/*
 * Decides whether a text may be used as a network host by trying it as an IPv4 literal, an IPv6
 * literal and a DNS name in turn. The character check in isAcceptableNetworkHost runs first, and
 * the helpers rely on it, since they work on plain ASCII bytes. No name is looked up.
 */
#include "Model/NetworkHostValidation.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace quorvel {

namespace {

bool isIPv4Literal(const QByteArray& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.constData(), &address) == 1;
}

bool isZoneCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

bool isIPv6Literal(QByteArray text) {
  // Brackets come off as a pair; a single one stays and makes inet_pton fail.
  if (text.startsWith('[') && text.endsWith(']')) text = text.mid(1, text.size() - 2);
  const auto percent = text.indexOf('%');
  if (percent >= 0) {
    const QByteArray zone = text.mid(percent + 1);
    if (zone.isEmpty() || zone.size() > 64) return false;
    for (char c : zone) {
      if (!isZoneCharacter(c)) return false;
    }
    // inet_pton takes no zone, so it is checked separately and cut off.
    text.truncate(percent);
  }
  in6_addr address{};
  return inet_pton(AF_INET6, text.constData(), &address) == 1;
}

bool isLabelCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool isHostName(QByteArray text) {
  // Removes one dot, so "studio.." still ends in an empty label and is refused.
  if (text.endsWith('.')) text.chop(1);
  if (text.isEmpty() || text.size() > 253) return false;
  const auto labels = text.split('.');
  for (const auto& label : labels) {
    if (label.isEmpty() || label.size() > 63) return false;
    if (label.startsWith('-') || label.endsWith('-')) return false;
    for (char c : label) {
      if (!isLabelCharacter(c)) return false;
    }
  }
  // "1.2.3" or "999.1.1.1" look like addresses but are not valid ones.
  bool lastAllDigits = true;
  // Labels are known to be non-empty here, so true really means digits: "studio.5" is refused,
  // "studio.5a" passes.
  for (char c : labels.last()) lastAllDigits = lastAllDigits && c >= '0' && c <= '9';
  return !lastAllDigits;
}

}  // namespace

bool isAcceptableNetworkHost(QStringView host) {
  if (host.isEmpty() || host.size() > 255) return false;
  for (QChar c : host) {
    // Excluding NUL and non-ASCII makes toLatin1 lossless and lets inet_pton see the whole text.
    if (c.unicode() > 0x7E || c.unicode() <= 0x20) return false;
  }
  const QByteArray ascii = host.toLatin1();
  return isIPv4Literal(ascii) || isIPv6Literal(ascii) || isHostName(ascii);
}

bool isDialableNetworkEndpoint(QStringView host, int port) {
  return port > 0 && port <= 65535 && isAcceptableNetworkHost(host);
}

}  // namespace quorvel
