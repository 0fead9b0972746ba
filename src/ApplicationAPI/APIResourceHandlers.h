#pragma once

#include "ApplicationAPI/APIDataSource.h"
#include "ApplicationAPI/HTTPResponse.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The routes whose answers the REST resources give (items, channels, writes of groups and
// keywords, ...). The router finds the route; these handlers read the body, call the data
// source and build the answer.
enum class APIResourceRoute {
  items,
  channels,
  createGroup,
  updateGroup,
  deleteGroup,
  listTranscript,
  clearTranscript,
  markTranscriptRead,
  createKeyword,
  updateKeyword,
  deleteKeyword,
  automations,
  configurations,
  audio,
  window,
  font,
  scroll,
  osc,
  sendMIDI,
  network,
  activity,
};

struct APIResourceCall {
  APIResourceRoute route;
  std::string method;
  // The path segments after the resource name (for updateGroup and the like, the id first).
  std::vector<std::string> segments;
  APIQuery query;
  std::optional<std::string> body;
};

class APIResourceHandlers {
 public:
  virtual ~APIResourceHandlers() = default;
  // Answers through `respond` exactly once, on any thread. The default answers 501.
  virtual void handle(const APIResourceCall& call, APIDataSource& dataSource,
                      std::function<void(HTTPResponse)> respond) const;
};

}  // namespace quorvel
