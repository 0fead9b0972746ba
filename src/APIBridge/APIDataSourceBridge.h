#pragma once

#include "APIBridge/BridgeAutomations.h"
#include "APIBridge/BridgeConfigurations.h"
#include "APIBridge/BridgeContext.h"
#include "APIBridge/BridgeControl.h"
#include "APIBridge/BridgeItems.h"
#include "APIBridge/BridgeKeywords.h"
#include "APIBridge/BridgeServices.h"
#include "ApplicationAPI/APIDataSource.h"
#include "ApplicationAPI/APIResponseRecords.h"
#include "CommonHelpers/MainThread.h"
#include "Control/ActivityLogEntry.h"
#include "Model/CommunicationItem.h"
#include "Model/Keyword.h"
#include "Model/SessionConfiguration.h"
#include "Transcript/TranscriptEntry.h"

#include <QDateTime>
#include <QPointer>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvel {

class DataController;

// The application's answers to the local API: every operation moves to the main thread,
// reads or changes the data controller there in one step and replies with self-contained
// records. Changes are made on a copy after every check has passed and assigned once, so a
// refused request changes nothing; the parts for items, keywords, automations, configurations
// and control make them. One bridge serves one run of the API server.
class APIDataSourceBridge : public APIDataSource, public std::enable_shared_from_this<APIDataSourceBridge> {
 public:
  APIDataSourceBridge(DataController& dataController, BridgeServices services);

  const QDateTime& startDate() const { return startDate_; }

  // Main thread: takes the values the status answer is made of, so that status requests are
  // then answered on the server's threads without waiting for the main thread. Whoever calls
  // it must call it again whenever one of them changes (the configuration, the bound port, the
  // OSC server or sharing settings); until it is first called, status is read on the main thread.
  void publishStatus();

  // ---- reads
  void getStatus(Reply<APIStatus> reply) override;
  std::shared_ptr<const APIStatusDocument> publishedStatus() const override;
  void listItems(Reply<std::vector<APICommunicationItem>> reply) override;
  void getItem(const std::string& id, Reply<std::optional<APICommunicationItem>> reply) override;
  void getSelectedItem(Reply<std::optional<APICommunicationItem>> reply) override;
  void listChannels(Reply<std::vector<APIChannel>> reply) override;
  void getChannel(const std::string& id, Reply<std::optional<APIChannel>> reply) override;
  void getSelectedChannel(Reply<std::optional<APIChannel>> reply) override;
  void listChannelKeywords(const std::string& channelId, Reply<std::optional<std::vector<APIKeyword>>> reply) override;
  void listGroups(Reply<std::vector<APIGroup>> reply) override;
  void getGroup(const std::string& id, Reply<std::optional<APIGroup>> reply) override;
  void listTranscript(const std::optional<std::string>& channelId, const std::optional<Time>& since, int limit,
                      int offset, Reply<APIPage<APITranscriptEntry>> reply) override;
  void getTranscriptEntry(const std::string& id, Reply<std::optional<APITranscriptEntry>> reply) override;
  void listKeywords(Reply<std::vector<APIKeyword>> reply) override;
  void getKeyword(const std::string& id, Reply<std::optional<APIKeyword>> reply) override;
  void listAutomations(Reply<std::vector<APIAutomation>> reply) override;
  void getAutomation(const std::string& id, Reply<std::optional<APIAutomation>> reply) override;
  void listConfigurations(Reply<std::vector<APISessionConfiguration>> reply) override;
  void getActiveConfiguration(Reply<APISessionConfiguration> reply) override;
  void listAudioDevices(Reply<std::vector<APIAudioDevice>> reply) override;
  void listAudioChannels(const std::string& deviceId,
                         Reply<std::optional<std::vector<APIAudioChannel>>> reply) override;

  // ---- channels, groups, selection
  void createChannel(const APICreateChannel& body, Reply<APIResult<APIChannel>> reply) override;
  void updateChannel(const std::string& id, const APIUpdateChannel& body, Reply<APIResult<APIChannel>> reply) override;
  void deleteChannel(const std::string& id, Done reply) override;
  void selectChannel(const std::string& id, Done reply) override;
  void selectNextChannel(Reply<APIResult<std::optional<APICommunicationItem>>> reply) override;
  void selectPreviousChannel(Reply<APIResult<std::optional<APICommunicationItem>>> reply) override;
  void sendText(const std::string& channelId, const std::string& text, Done reply) override;
  void createGroup(const APICreateGroup& body, Reply<APIResult<APIGroup>> reply) override;
  void updateGroup(const std::string& id, const APIUpdateGroup& body, Reply<APIResult<APIGroup>> reply) override;
  void deleteGroup(const std::string& id, Done reply) override;
  void reorderItems(const std::vector<std::string>& ids, Done reply) override;

  // ---- keywords
  void createKeyword(const APICreateKeyword& body, Reply<APIResult<APIKeyword>> reply) override;
  void updateKeyword(const std::string& id, const APIUpdateKeyword& body, Reply<APIResult<APIKeyword>> reply) override;
  void deleteKeyword(const std::string& id, Done reply) override;
  void addChannelKeyword(const std::string& channelId, const APICreateKeyword& body,
                         Reply<APIResult<APIKeyword>> reply) override;
  void removeChannelKeyword(const std::string& channelId, const std::string& keywordId, Done reply) override;

  // ---- automations
  void createAutomation(const APICreateAutomation& body, Reply<APIResult<APIAutomation>> reply) override;
  void updateAutomation(const std::string& id, const APIUpdateAutomation& body,
                        Reply<APIResult<APIAutomation>> reply) override;
  void deleteAutomation(const std::string& id, Done reply) override;
  void triggerAutomation(const std::string& id, Done reply) override;
  // Hands the request to the automation engine, which alone matches and runs webhooks; 404
  // when it holds no automation on that path.
  void triggerWebhook(const std::string& path, const std::optional<std::string>& body, const std::string& method,
                      const APIQuery& query, Done reply) override;
  void setAutomationEnabled(const std::string& id, bool enabled, Reply<APIResult<APIAutomation>> reply) override;

  // ---- configurations
  void createConfiguration(const std::string& name, Reply<APIResult<APISessionConfiguration>> reply) override;
  void updateConfiguration(const std::string& id, const std::string& name, Reply<APIResult<APISessionConfiguration>> reply) override;
  void deleteConfiguration(const std::string& id, Done reply) override;
  void activateConfiguration(const std::string& id, Reply<APIResult<APISessionConfiguration>> reply) override;
  void importConfiguration(const std::string& base64Data, const std::optional<std::string>& name,
                           Reply<APIResult<APISessionConfiguration>> reply) override;
  void exportConfiguration(const std::string& id, Reply<APIResult<APIExportConfiguration>> reply) override;

  // ---- transcript
  void clearTranscript(const std::optional<std::string>& channelId, Done reply) override;
  void markTranscriptRead(const std::optional<std::string>& channelId, Done reply) override;

  // ---- windows, OSC, MIDI, network, activity
  void performAction(const std::string& action, Done reply) override;
  void performFlashWindow(const APIFlashWindow& flash, Done reply) override;
  void getOSCServer(Reply<APIOSCServerConfig> reply) override;
  // Answers once the settings' start has an outcome, or as starting after this long.
  static constexpr std::chrono::seconds kOscServerStartWait{5};
  void updateOSCServer(const APIUpdateOSCServer& body, Reply<APIResult<APIOSCServerConfig>> reply) override;
  void listOSCDestinations(Reply<std::vector<APIOSCDestination>> reply) override;
  void getOSCDestination(const std::string& id, Reply<std::optional<APIOSCDestination>> reply) override;
  void createOSCDestination(const APICreateOSCDestination& body, Reply<APIResult<APIOSCDestination>> reply) override;
  void updateOSCDestination(const std::string& id, const APIUpdateOSCDestination& body, Reply<APIResult<APIOSCDestination>> reply) override;
  void deleteOSCDestination(const std::string& id, Done reply) override;
  void sendOSC(const APISendOSC& body, Done reply) override;
  void listMIDIDevices(Reply<std::vector<APIMIDIDevice>> reply) override;
  void sendMIDI(const APISendMIDI& body, Done reply) override;
  void getNetworkStatus(Reply<APINetworkStatus> reply) override;
  void listActivity(int limit, int offset, Reply<APIPage<APIActivityEntry>> reply) override;

  // ---- conversions (main thread): the records the API answers with, built once
  static APICommunicationItem makeAPICommunicationItem(const CommunicationItem& item,
                                                       const DataController& dataController);
  APICommunicationItem makeAPICommunicationItem(const CommunicationItem& item) const {
    return makeAPICommunicationItem(item, dataController_);
  }
  static APIChannel makeAPIChannel(const CommunicationChannel& channel, const DataController& dataController);
  static APIGroup makeAPIGroup(const CommunicationGroup& group);
  static APIKeyword makeAPIKeyword(const Keyword& keyword);
  // A channel's or group's own keywords; none when it has none.
  static std::optional<std::vector<APIKeyword>> makeAPIKeywords(const QList<Keyword>& keywords);
  static APITranscriptEntry makeAPITranscriptEntry(const TranscriptEntry& entry, const DataController& dataController);
  static APISessionConfiguration makeAPISessionConfiguration(const SessionConfiguration& configuration);
  // The activity page's form: "OSC"/"MIDI"/"Auto"/"System" and the direction symbols.
  static APIActivityEntry makeAPIActivityEntry(const ActivityLogEntry& entry);
  // The "activity.added" event's form: "osc"/"midi"/"auto"/"system", "outbound"/"inbound"/"internal".
  static APIActivityEntry makeActivityEvent(const ActivityLogEntry& entry);
  static std::string isoDate(const QDateTime& date);

 private:
  // Runs `body` on the main thread (dropped when the controller is gone) and replies with its result.
  template <typename T, typename Body>
  void onMain(Reply<T> reply, Body body);

  DataController& dataController_;
  QPointer<DataController> guard_;
  BridgeContext context_;
  BridgeItems items_{context_};
  BridgeKeywords keywords_{context_};
  BridgeAutomations automations_{context_};
  BridgeConfigurations configurations_{context_};
  BridgeControl control_{context_};
  QDateTime startDate_;
  // The status without its uptime; none until publishStatus().
  mutable std::mutex statusMutex_;
  std::shared_ptr<const APIStatusDocument> status_;
};

template <typename T, typename Body>
void APIDataSourceBridge::onMain(Reply<T> reply, Body body) {
  auto self = shared_from_this();
  postToMain(guard_.data(), [self, reply = std::move(reply), body = std::move(body)]() mutable {
    if (!self->guard_) return;
    reply(body());
  });
}

}  // namespace quorvel
