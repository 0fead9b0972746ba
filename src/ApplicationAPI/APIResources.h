#pragma once

#include "ApplicationAPI/APIResourceHandlers.h"

#include <string>

namespace quorvel {

// The REST resources of the local API: items, channels, groups, transcript, keywords,
// automations, configurations, audio, window, font, scroll, OSC, MIDI, network and activity.
// Each request's body is read strictly and checked before the one data-source operation it
// leads to is called, so a refused request changes nothing. Stateless; any thread.
//
// The application hands one to the server:
//   APIServer::Options options;
//   options.resources = std::make_shared<const APIResources>(
//       APIResources::Options{configuration.apiKey.has_value()});
// and points the configuration at the API description installed beside the executable:
//   configuration.openAPISpecPath = APIResources::bundledOpenAPISpecPath();
class APIResources final : public APIResourceHandlers {
 public:
  struct Options {
    // Exported configuration documents keep their machine, channel and group passwords only
    // when the server checks an API key (pass configuration.apiKey.has_value()).
    bool callersAuthenticated = false;
  };

  APIResources() = default;
  explicit APIResources(Options options) : options_(options) {}

  // "openapi.yaml" in the directory of the running executable (the build installs it there).
  static std::string bundledOpenAPISpecPath();

  void handle(const APIResourceCall& call, APIDataSource& dataSource,
              std::function<void(HTTPResponse)> respond) const override;

 private:
  Options options_;
};

}  // namespace quorvel
