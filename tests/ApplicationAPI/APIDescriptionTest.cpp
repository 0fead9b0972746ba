#include "ApplicationAPI/APIResources.h"
#include "ApplicationAPI/APIServer.h"
#include "ApplicationAPI/RecordingDataSource.h"
#include "support/LoopbackClients.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quorvel {
namespace {

using namespace quorvel::test;

TEST(APIDescription, IsServedWithoutAKeyAndDescribesEveryResource) {
  APIConfiguration configuration;
  configuration.port = 0;
  configuration.apiKey = "secret";
  configuration.openAPISpecPath = QUORVEL_BIN_DIR "/openapi.yaml";
  APIServer::Options options;
  options.resources = std::make_shared<const APIResources>();
  APIServer server(std::make_shared<RecordingDataSource>(), configuration, {}, options);
  ASSERT_TRUE(server.start());

  const auto response = requestOnce(*server.boundPort(), "GET", "/api/v1/openapi.yaml");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->result_int(), 200);
  EXPECT_EQ((*response)[http::field::content_type], "text/yaml; charset=utf-8");
  std::ifstream file(*configuration.openAPISpecPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  EXPECT_EQ(response->body(), bytes.str());

  const char* paths[] = {"/status", "/items/reorder", "/channels/{id}/keywords/{keywordId}", "/groups/{id}",
                         "/transcript", "/transcript/stream", "/keywords/{id}", "/automations/{id}/trigger",
                         "/configurations/{id}/export", "/audio/devices/{id}/channels", "/window/flash",
                         "/font/increase", "/scroll/current", "/osc/destinations/{id}", "/midi/send", "/network",
                         "/activity", "/webhooks/{path}"};
  for (const char* path : paths) {
    EXPECT_NE(response->body().find("\n  " + std::string(path) + ":\n"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace quorvel
