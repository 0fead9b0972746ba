/*
 * Checks how a call that gRPC could not deliver is put into words. ClientError::undelivered takes
 * a status code, gRPC's message and the address that was called, and its description must match
 * the table row by row. A second test covers ClientError::peer, which writes a host and port in
 * the same form as the address passed in here. Everything works on fixed strings; no connection is
 * opened.
 */
#include "NetworkBroadcast/ClientError.h"

#include <grpcpp/support/status_code_enum.h>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// What gRPC says of a call that did not go through, and what a person is shown instead.
TEST(ClientError, GrpcFailuresAreSaidInTheProgramsWords) {
  struct Case {
    const char* what;
    grpc::StatusCode code;
    std::string message;
    QString described;
  };
  // Four rows share the code UNAVAILABLE, so only the message can tell a timeout from a refusal or
  // a missing route. The DEADLINE_EXCEEDED message holds no address: the one shown must come from
  // the third argument.
  const Case cases[] = {
      {"accepted, never answered", grpc::StatusCode::UNAVAILABLE,
       "failed to connect to all addresses; last error: UNKNOWN: ipv4:10.1.2.3:9000: Timed out before receiving "
       "SETTINGS frame",
       QStringLiteral("No answer from 10.1.2.3:9000 (timed out)")},
      {"handshake deadline", grpc::StatusCode::UNAVAILABLE,
       "failed to connect to all addresses; last error: UNKNOWN: ipv4:10.1.2.3:9000: Deadline Exceeded",
       QStringLiteral("No answer from 10.1.2.3:9000 (timed out)")},
      {"call deadline", grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded",
       QStringLiteral("No answer from 10.1.2.3:9000 (timed out)")},
      {"refused", grpc::StatusCode::UNAVAILABLE,
       "failed to connect to all addresses; last error: UNKNOWN: ipv4:10.1.2.3:9000: Failed to connect to remote "
       "host: Connection refused",
       QStringLiteral("Connection refused")},
      {"no route", grpc::StatusCode::UNAVAILABLE,
       "failed to connect to all addresses; last error: UNKNOWN: ipv4:10.1.2.3:9000: Failed to connect to remote "
       "host: No route to host",
       QStringLiteral("10.1.2.3:9000 cannot be reached (no route)")},
      {"anything else", grpc::StatusCode::INTERNAL, "Received RST_STREAM with error code 2",
       QStringLiteral("Received RST_STREAM with error code 2")},
  };
  for (const auto& c : cases) {
    const auto error = ClientError::undelivered(static_cast<int>(c.code), c.message, QStringLiteral("10.1.2.3:9000"));
    EXPECT_EQ(error.description(), c.described) << c.what;
  }
  // The address may be left out, and the number kept for a deadline is -2.
  EXPECT_EQ(ClientError::undelivered(static_cast<int>(grpc::StatusCode::DEADLINE_EXCEEDED), "x").code(), -2);
}

TEST(ClientError, PeerTextBracketsIPv6) {
  EXPECT_EQ(ClientError::peer(QStringLiteral("studio.local"), 9000), QStringLiteral("studio.local:9000"));
  // Without brackets the colons of the address would run into the one before the port. A host that
  // already has them, as in the next case, gets no second pair.
  EXPECT_EQ(ClientError::peer(QStringLiteral("fe80::1%eth0"), 9000), QStringLiteral("[fe80::1%eth0]:9000"));
  EXPECT_EQ(ClientError::peer(QStringLiteral("[::1]"), 9000), QStringLiteral("[::1]:9000"));
}

}  // namespace
}  // namespace quorvel
