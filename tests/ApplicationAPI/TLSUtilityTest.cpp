/*
 * Checks that a generated identity can be turned into a server TLS context and that a server given
 * one speaks HTTP over TLS. The tests share one identity, made on first use; the server tests copy
 * its archive into the configuration and let the fixture start the server. Failures are covered
 * too: a tool that is missing or fails, a wrong pass phrase, bytes that are no archive, and TLS
 * switched on without an identity.
 */
#include "ApplicationAPI/ServerFixture.h"
#include "ApplicationAPI/TLSUtility.h"
#include "support/LoopbackClients.h"

#include <QDir>
#include <QTemporaryDir>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace quorvel::test;
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;


// One identity for the whole file: making an RSA key takes a moment.
const TLSUtility::Identity& identity() {
  static const auto made = TLSUtility::generateSelfSignedIdentity("pass phrase");
  // Throwing fails the test that asked with a clear message, instead of reading an empty result.
  if (!made) throw std::runtime_error("the openssl tool made no identity");
  return *made;
}

TEST(TLSUtility, MakesASelfSignedIdentityAndAContextFromIt) {
  const auto& made = identity();
  EXPECT_FALSE(made.pkcs12.empty());
  EXPECT_EQ(made.fingerprint.find('='), std::string::npos);
  // 32 bytes give 64 hex digits and 31 colons between them, 95 characters in all.
  EXPECT_EQ(made.fingerprint.size(), 95u) << made.fingerprint;  // 32 bytes as XX:XX:...
  EXPECT_TRUE(TLSUtility::makeServerContext(made.pkcs12, "pass phrase"));
  EXPECT_FALSE(TLSUtility::makeServerContext(made.pkcs12, "wrong"));
  EXPECT_FALSE(TLSUtility::makeServerContext("not an archive", "pass phrase"));
}

TEST(TLSUtility, AMissingToolGivesNothingAndLeavesNoFolder) {
  // A temporary folder of this test's own, so other test processes do not disturb the count.
  QTemporaryDir privateTemp;
  // TMPDIR belongs to the whole process, so the old value is put back at the end, or the variable
  // removed if there was none.
  const QByteArray previous = qgetenv("TMPDIR");
  qputenv("TMPDIR", privateTemp.path().toUtf8());
  EXPECT_FALSE(TLSUtility::generateSelfSignedIdentity("x", "/nonexistent/openssl"));
  // This tool does start but exits with a failure status, unlike the one above, which cannot be
  // started at all.
  EXPECT_FALSE(TLSUtility::generateSelfSignedIdentity("x", "/bin/false"));
  EXPECT_TRUE(QDir(privateTemp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  if (previous.isNull()) {
    qunsetenv("TMPDIR");
  } else {
    qputenv("TMPDIR", previous);
  }
  EXPECT_EQ(TLSUtility::runOpenSSL({"/nonexistent/openssl"}), -1);
}

class TLSServerTest : public ServerFixture {};

TEST_F(TLSServerTest, ServesOverTLSWhenGivenAnIdentity) {
  APIConfiguration configuration;
  configuration.tlsEnabled = true;
  configuration.tlsIdentity = identity().pkcs12;
  configuration.tlsPassphrase = "pass phrase";
  startServer(configuration);

  asio::io_context io;
  asio::ssl::context context(asio::ssl::context::tls_client);
  // The certificate is self-signed, so a client that verified it against known authorities would
  // refuse the handshake.
  context.set_verify_mode(asio::ssl::verify_none);
  beast::ssl_stream<beast::tcp_stream> stream(io, context);
  beast::get_lowest_layer(stream).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  // Set once, this deadline covers the handshake, the write and the read together, so a silent
  // server ends the run with an error instead of hanging it.
  beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(15));
  http::request<http::empty_body> request(http::verb::get, "/api/v1/ping", 11);
  request.set(http::field::host, "127.0.0.1");
  http::response<http::string_body> response;
  beast::flat_buffer buffer;
  beast::error_code failure;
  // Each step starts the next from its own handler, and the first error skips the rest. run()
  // returns once no handler is pending, so failure and response are settled when they are checked.
  stream.async_handshake(asio::ssl::stream_base::client, [&](beast::error_code ec) {
    if (ec) return void(failure = ec);
    http::async_write(stream, request, [&](beast::error_code ec, std::size_t) {
      if (ec) return void(failure = ec);
      http::async_read(stream, buffer, response, [&](beast::error_code ec, std::size_t) { failure = ec; });
    });
  });
  io.run();
  ASSERT_FALSE(failure) << failure.message();
  EXPECT_EQ(response.result_int(), 200);
  EXPECT_EQ(nlohmann::json::parse(response.body())["data"]["pong"], true);

  // Plain HTTP on the TLS port gets no answer.
  EXPECT_FALSE(requestOnce(port, "GET", "/api/v1/ping"));
}

TEST_F(TLSServerTest, AWrongPassphraseStopsTheStartAndNoIdentityMeansPlainHTTP) {
  APIConfiguration wrong;
  wrong.tlsEnabled = true;
  wrong.tlsIdentity = identity().pkcs12;
  wrong.tlsPassphrase = "wrong";
  wrong.port = 0;
  // Started directly, because startServer asserts that the start succeeds and here it must not.
  APIServer refused(std::make_shared<FakeDataSource>(), wrong);
  const auto started = refused.start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind, APIServerStartupError::Kind::tlsContextFailed);
  EXPECT_FALSE(refused.isRunning());

  APIConfiguration noIdentity;
  // tlsIdentity is left at its default. The server is expected to start all the same and to answer
  // a plain HTTP request, where a wrong pass phrase above made it refuse.
  noIdentity.tlsEnabled = true;
  startServer(noIdentity);
  const auto response = requestOnce(port, "GET", "/api/v1/ping");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->result_int(), 200);
}

}  // namespace
}  // namespace quorvel
