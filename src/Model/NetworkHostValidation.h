#pragma once

#include <QStringView>

namespace quorvel {

// The one rule for the host of a network source, typed by a person or learned from the
// network: a DNS host name (letters, digits and hyphens in dot-separated labels of at most
// 63 characters, 253 in all, one trailing dot allowed, last label not all digits) or an IP
// literal (dotted-quad IPv4; IPv6 with an optional zone, bare or in brackets). Anything
// else — empty text, blanks, URLs, ports, user info, control characters — is refused.
bool isAcceptableNetworkHost(QStringView host);

// Whether a peer can be dialled at this host and port: an acceptable host and a port from 1 to
// 65535. Port 0 names no listener, so it is refused like a port out of range.
bool isDialableNetworkEndpoint(QStringView host, int port);

}  // namespace quorvel
