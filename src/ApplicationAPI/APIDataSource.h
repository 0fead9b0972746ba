#pragma once

#include "ApplicationAPI/APIError.h"
#include "ApplicationAPI/APIRequestBodies.h"
#include "ApplicationAPI/APIResponseRecords.h"

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class APIStatusDocument;

// A record of the local API in its JSON form, as the routes and events write the typed
// records; a list of records is a JSON array.
using APIRecord = nlohmann::ordered_json;
using APIQuery = std::map<std::string, std::string>;

template <typename T>
using APIResult = tl::expected<T, APIError>;
// Completion of an operation; may be called on any thread, exactly once.
template <typename T>
using APIReply = std::function<void(T)>;

// One page of a long list: the page's records and the count of all matching records.
template <typename T>
struct APIPage {
  std::vector<T> items;
  std::int64_t totalCount = 0;
};

// Everything the local API needs from the application. Operations are asynchronous
// (they complete through their reply) and are called concurrently from the server's
// threads; an implementation serialises them itself, for example on the main thread.
// Ids arrive exactly as the client wrote them; bodies arrive as the records the route decoded
// and checked, so a field the route refuses never reaches an implementation. Operations 1 to 20 must be provided;
// the others default to "not implemented" or to an empty answer.
class APIDataSource {
 public:
  using Time = std::chrono::system_clock::time_point;
  template <typename T>
  using Reply = APIReply<T>;
  using Done = APIReply<APIResult<void>>;

  virtual ~APIDataSource() = default;

  // 1-20: reads that cannot fail; "none" means the thing does not exist.
  virtual void getStatus(Reply<APIStatus> reply) = 0;
  // The status as last published, which answers at once on any thread; none where getStatus
  // must be asked.
  virtual std::shared_ptr<const APIStatusDocument> publishedStatus() const;
  virtual void listItems(Reply<std::vector<APICommunicationItem>> reply) = 0;
  virtual void getItem(const std::string& id, Reply<std::optional<APICommunicationItem>> reply) = 0;
  virtual void getSelectedItem(Reply<std::optional<APICommunicationItem>> reply) = 0;
  virtual void listChannels(Reply<std::vector<APIChannel>> reply) = 0;
  virtual void getChannel(const std::string& id, Reply<std::optional<APIChannel>> reply) = 0;
  virtual void getSelectedChannel(Reply<std::optional<APIChannel>> reply) = 0;
  virtual void listChannelKeywords(const std::string& channelId,
                                   Reply<std::optional<std::vector<APIKeyword>>> reply) = 0;
  virtual void listGroups(Reply<std::vector<APIGroup>> reply) = 0;
  virtual void getGroup(const std::string& id, Reply<std::optional<APIGroup>> reply) = 0;
  // `limit` is 0 to 200 and `offset` at least 0.
  virtual void listTranscript(const std::optional<std::string>& channelId, const std::optional<Time>& since,
                              int limit, int offset, Reply<APIPage<APITranscriptEntry>> reply) = 0;
  virtual void getTranscriptEntry(const std::string& id, Reply<std::optional<APITranscriptEntry>> reply) = 0;
  virtual void listKeywords(Reply<std::vector<APIKeyword>> reply) = 0;
  virtual void getKeyword(const std::string& id, Reply<std::optional<APIKeyword>> reply) = 0;
  virtual void listAutomations(Reply<std::vector<APIAutomation>> reply) = 0;
  virtual void getAutomation(const std::string& id, Reply<std::optional<APIAutomation>> reply) = 0;
  virtual void listConfigurations(Reply<std::vector<APISessionConfiguration>> reply) = 0;
  virtual void getActiveConfiguration(Reply<APISessionConfiguration> reply) = 0;
  virtual void listAudioDevices(Reply<std::vector<APIAudioDevice>> reply) = 0;
  virtual void listAudioChannels(const std::string& deviceId,
                                 Reply<std::optional<std::vector<APIAudioChannel>>> reply) = 0;

  // 21-63: changes (failing with APIError) and optional reads, with defaults.
  virtual void createChannel(const APICreateChannel& body, Reply<APIResult<APIChannel>> reply);
  virtual void updateChannel(const std::string& id, const APIUpdateChannel& body, Reply<APIResult<APIChannel>> reply);
  virtual void deleteChannel(const std::string& id, Done reply);
  virtual void selectChannel(const std::string& id, Done reply);
  virtual void selectNextChannel(Reply<APIResult<std::optional<APICommunicationItem>>> reply);
  virtual void selectPreviousChannel(Reply<APIResult<std::optional<APICommunicationItem>>> reply);
  virtual void sendText(const std::string& channelId, const std::string& text, Done reply);
  virtual void createGroup(const APICreateGroup& body, Reply<APIResult<APIGroup>> reply);
  virtual void updateGroup(const std::string& id, const APIUpdateGroup& body, Reply<APIResult<APIGroup>> reply);
  virtual void deleteGroup(const std::string& id, Done reply);
  virtual void reorderItems(const std::vector<std::string>& ids, Done reply);
  virtual void createKeyword(const APICreateKeyword& body, Reply<APIResult<APIKeyword>> reply);
  virtual void updateKeyword(const std::string& id, const APIUpdateKeyword& body, Reply<APIResult<APIKeyword>> reply);
  virtual void deleteKeyword(const std::string& id, Done reply);
  virtual void addChannelKeyword(const std::string& channelId, const APICreateKeyword& body,
                                 Reply<APIResult<APIKeyword>> reply);
  virtual void removeChannelKeyword(const std::string& channelId, const std::string& keywordId, Done reply);
  virtual void createAutomation(const APICreateAutomation& body, Reply<APIResult<APIAutomation>> reply);
  virtual void updateAutomation(const std::string& id, const APIUpdateAutomation& body,
                                Reply<APIResult<APIAutomation>> reply);
  virtual void deleteAutomation(const std::string& id, Done reply);
  virtual void triggerAutomation(const std::string& id, Done reply);
  virtual void triggerWebhook(const std::string& path, const std::optional<std::string>& body,
                              const std::string& method, const APIQuery& query, Done reply);
  virtual void setAutomationEnabled(const std::string& id, bool enabled, Reply<APIResult<APIAutomation>> reply);
  virtual void createConfiguration(const std::string& name, Reply<APIResult<APISessionConfiguration>> reply);
  virtual void updateConfiguration(const std::string& id, const std::string& name, Reply<APIResult<APISessionConfiguration>> reply);
  virtual void deleteConfiguration(const std::string& id, Done reply);
  virtual void activateConfiguration(const std::string& id, Reply<APIResult<APISessionConfiguration>> reply);
  virtual void importConfiguration(const std::string& base64Data, const std::optional<std::string>& name,
                                   Reply<APIResult<APISessionConfiguration>> reply);
  virtual void exportConfiguration(const std::string& id, Reply<APIResult<APIExportConfiguration>> reply);
  virtual void clearTranscript(const std::optional<std::string>& channelId, Done reply);
  virtual void markTranscriptRead(const std::optional<std::string>& channelId, Done reply);
  // `action` names a window, font or scroll command: "showWindow", "hideWindow", "flashWindow",
  // "increaseFontSize", "decreaseFontSize", "scrollUp", "scrollDown" or "scrollToCurrent".
  virtual void performAction(const std::string& action, Done reply);
  // The window flash with the request's optional duration, text and repeats. Defaults to
  // performAction("flashWindow"), without the values.
  virtual void performFlashWindow(const APIFlashWindow& flash, Done reply);
  virtual void getOSCServer(Reply<APIOSCServerConfig> reply);
  virtual void updateOSCServer(const APIUpdateOSCServer& body, Reply<APIResult<APIOSCServerConfig>> reply);
  virtual void listOSCDestinations(Reply<std::vector<APIOSCDestination>> reply);
  virtual void getOSCDestination(const std::string& id, Reply<std::optional<APIOSCDestination>> reply);
  virtual void createOSCDestination(const APICreateOSCDestination& body, Reply<APIResult<APIOSCDestination>> reply);
  virtual void updateOSCDestination(const std::string& id, const APIUpdateOSCDestination& body, Reply<APIResult<APIOSCDestination>> reply);
  virtual void deleteOSCDestination(const std::string& id, Done reply);
  virtual void sendOSC(const APISendOSC& body, Done reply);
  virtual void listMIDIDevices(Reply<std::vector<APIMIDIDevice>> reply);
  virtual void sendMIDI(const APISendMIDI& body, Done reply);
  virtual void getNetworkStatus(Reply<APINetworkStatus> reply);
  virtual void listActivity(int limit, int offset, Reply<APIPage<APIActivityEntry>> reply);
};

}  // namespace quorvel
