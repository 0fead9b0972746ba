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
    timeout,               // no confirmation from the publisher in time (code -2)
    noAnsweringAddress,    // none of a discovered machine's addresses answered (code -1)
    connectionRefused,     // the machine answered but nothing listens on the port
    transport,             // the call itself failed; `message` is gRPC's text
  };

  Kind kind = Kind::unknown;
  QString message;

  static ClientError unresolved(const QString& reason) { return {Kind::unresolved, reason}; }
  static ClientError transport(const QString& text) { return {Kind::transport, text}; }
  // A call given up because the application is quitting.
  static ClientError cancelled() { return transport(QStringLiteral("Cancelled")); }
  // A call that did not go through, from its gRPC status code and message: a refused
  // connection is said in short, anything else in gRPC's words.
  static ClientError undelivered(int statusCode, const std::string& message);

  // The code of the error object of this kind (-1, -2), or 0 for the others.
  int code() const;
  QString description() const;

  friend bool operator==(const ClientError&, const ClientError&) = default;
};

}  // namespace quorvel
