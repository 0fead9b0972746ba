#pragma once

#include <QString>

#include <string>

namespace quorvel {

// Why a subscription or a one-shot call to another machine failed.
struct ClientError {
  enum class Kind {
    unknown,               // the publisher reported an error without a known code
    notConnected,
    authenticationFailed,
    channelNotFound,
    channelNotShared,
    connectionLost,
    unresolved,            // no endpoint to dial (code -1)
    timeout,               // no answer in time (code -2); `message` is the "host:port" when known
    noAnsweringAddress,    // none of a discovered machine's addresses answered (code -1)
    connectionRefused,     // the machine answered but nothing listens on the port
    unreachable,           // no route to the machine; `message` is the "host:port"
    transport,             // the call itself failed; `message` is gRPC's text
  };

  Kind kind = Kind::unknown;
  QString message;

  static ClientError unresolved(const QString& reason) { return {Kind::unresolved, reason}; }
  static ClientError transport(const QString& text) { return {Kind::transport, text}; }
  // A call given up because the application is quitting.
  static ClientError cancelled() { return transport(QStringLiteral("Cancelled")); }
  // A call to `peer` ("host:port") that did not go through, from its gRPC status code and
  // message: what gRPC says of a refused, unreachable or silent peer is said in our words,
  // anything else in gRPC's.
  static ClientError undelivered(int statusCode, const std::string& message, const QString& peer = {});

  // "host:port", an IPv6 address in brackets.
  static QString peer(const QString& host, int port);

  // The code of the error object of this kind (-1, -2), or 0 for the others.
  int code() const;
  QString description() const;

  friend bool operator==(const ClientError&, const ClientError&) = default;
};

}  // namespace quorvel
