#pragma once

#include "ApplicationAPI/APIConfiguration.h"
#include "ApplicationAPI/APIDataSource.h"
#include "ApplicationAPI/APIResourceHandlers.h"
#include "ApplicationAPI/HTTPHeaders.h"
#include "ApplicationAPI/HTTPResponse.h"

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

struct APIRequest {
  std::string method;
  // As received: path, optionally "?" and a query.
  std::string target;
  HTTPHeaders headers;
  std::optional<std::string> body;
};

// Turns one collected request into one answer: the reference page, key check, path and
// query split, and dispatch by resource. Immutable; shared by every connection.
class APIRouter {
 public:
  using Respond = std::function<void(HTTPResponse)>;

  APIRouter(std::shared_ptr<APIDataSource> dataSource, APIConfiguration configuration,
            std::shared_ptr<const APIResourceHandlers> resources = nullptr);

  // Answers through `respond` exactly once, possibly on another thread. Never fails.
  void route(const APIRequest& request, Respond respond) const;

  // None when the request may pass, else the 401 answer.
  std::optional<HTTPResponse> authenticate(const HTTPHeaders& headers) const;
  // The CORS headers for a request with this Origin value (none when it had none).
  HTTPHeaders corsHeaders(const std::optional<std::string>& origin) const;

  // Splits a request target into its path and its query values (values percent-decoded).
  static std::pair<std::string, APIQuery> parseQuery(std::string_view target);
  // The target with the value of every "key" query parameter replaced, for logs.
  static std::string redactedTarget(const std::string& target);
  // The path's segments, empty pieces dropped, not decoded.
  static std::vector<std::string> segments(std::string_view path);

  void dispatch(const std::string& resource, const std::string& method, std::vector<std::string> segments,
                APIQuery query, std::optional<std::string> body, Respond respond) const;

  const APIConfiguration& configuration() const { return configuration_; }

 private:
  HTTPResponse serveDocs() const;
  HTTPResponse serveOpenAPISpec() const;
  void handOn(APIResourceRoute route, const std::string& method, std::vector<std::string> segments,
              APIQuery query, std::optional<std::string> body, Respond respond) const;

  std::shared_ptr<APIDataSource> dataSource_;
  APIConfiguration configuration_;
  std::shared_ptr<const APIResourceHandlers> resources_;
  // Made once from the description; shared by every copy of the router.
  std::shared_ptr<const std::string> docsPage_;
};

}  // namespace quorvel
