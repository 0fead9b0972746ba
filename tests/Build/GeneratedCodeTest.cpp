// The code generation and the vendored-by-Debian C library of the build work
// end to end: a generated service answers over real HTTP/2 on loopback, and
// llhttp (compiled from node-llhttp's sources) parses a request.
#include "build_probe.grpc.pb.h"

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <llhttp.h>

#include <string>

namespace probe = quorvel::buildprobe;

namespace {

// Implements Say only. Count is left to the generated base class, which answers UNIMPLEMENTED, and
// the test relies on that.
class EchoService final : public probe::Echo::CallbackService {
  grpc::ServerUnaryReactor* Say(grpc::CallbackServerContext* context, const probe::Ping* request,
                                probe::Ping* reply) override {
    reply->set_text("echo: " + request->text());
    // The default reactor belongs to the call's context, so it is not deleted here. The reply has
    // to be filled before Finish, which sends it.
    auto* reactor = context->DefaultReactor();
    reactor->Finish(grpc::Status::OK);
    return reactor;
  }
};

}  // namespace

TEST(GeneratedCode, GrpcServiceAnswersOnLoopback) {
  EchoService service;
  int port = 0;
  grpc::ServerBuilder builder;
  // Port 0 lets the system choose a free port, so parallel runs do not collide. The number is
  // written to port only when the server starts, hence the check after BuildAndStart.
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.RegisterService(&service);
  auto server = builder.BuildAndStart();
  ASSERT_TRUE(server);
  ASSERT_GT(port, 0);

  auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
  auto stub = probe::Echo::NewStub(channel);
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
  probe::Ping request, reply;
  request.set_text("hello");
  auto status = stub->Say(&context, request, &reply);
  EXPECT_TRUE(status.ok()) << status.error_message();
  EXPECT_EQ(reply.text(), "echo: hello");

  // Methods the server does not implement are refused, not hung.
  grpc::ClientContext streamContext;
  // A client context serves a single call, so the second call needs its own context and deadline.
  streamContext.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
  auto reader = stub->Count(&streamContext, request);
  probe::Ping item;
  // A refused stream delivers no item; the reason is available only from Finish.
  EXPECT_FALSE(reader->Read(&item));
  EXPECT_EQ(reader->Finish().error_code(), grpc::StatusCode::UNIMPLEMENTED);
  server->Shutdown();
}

TEST(GeneratedCode, LlhttpParsesARequest) {
  llhttp_settings_t settings;
  llhttp_settings_init(&settings);
  std::string url;
  // The parser may hand over a URL in pieces, so each piece is appended. Returning 0 lets parsing
  // go on.
  settings.on_url = [](llhttp_t* parser, const char* at, size_t length) {
    static_cast<std::string*>(parser->data)->append(at, length);
    return 0;
  };
  llhttp_t parser;
  llhttp_init(&parser, HTTP_REQUEST, &settings);
  // The pointer is set after llhttp_init, because that call clears the whole parser.
  parser.data = &url;
  const std::string request = "GET /api/v1/status HTTP/1.1\r\nHost: localhost\r\n\r\n";
  EXPECT_EQ(llhttp_execute(&parser, request.data(), request.size()), HPE_OK);
  EXPECT_EQ(url, "/api/v1/status");
  EXPECT_EQ(llhttp_get_method(&parser), HTTP_GET);

  // Starting afresh also clears data, but the garbage already fails at its method, before a URL
  // could be reported.
  llhttp_init(&parser, HTTP_REQUEST, &settings);
  const std::string garbage = "NOT A REQUEST\r\n\r\n";
  EXPECT_NE(llhttp_execute(&parser, garbage.data(), garbage.size()), HPE_OK);
}
