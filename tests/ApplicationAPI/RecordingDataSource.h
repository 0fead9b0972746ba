#pragma once

#include "ApplicationAPI/APIDataSource.h"

#include <QByteArray>

#include <map>
#include <mutex>
#include <set>

namespace quorvel::test {

// A data source that records every operation with its arguments and answers each with a
// record naming the operation ({"op": name}), unless told to fail it or to answer none.
class RecordingDataSource : public APIDataSource {
 public:
  struct Call {
    std::string op;
    nlohmann::json args;
  };

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void failWith(const std::string& op, APIError error) {
    std::lock_guard lock(mutex_);
    failures_[op] = std::move(error);
  }
  void answerNone(const std::string& op) {
    std::lock_guard lock(mutex_);
    absent_.insert(op);
  }
  void setPage(APIPagedResult page) {
    std::lock_guard lock(mutex_);
    page_ = std::move(page);
  }

  void getStatus(Reply<APIRecord> r) override { r(list("getStatus", {})); }
  void listItems(Reply<APIRecord> r) override { r(list("listItems", {})); }
  void getItem(const std::string& id, Reply<std::optional<APIRecord>> r) override { r(maybe("getItem", {id})); }
  void getSelectedItem(Reply<std::optional<APIRecord>> r) override { r(maybe("getSelectedItem", {})); }
  void listChannels(Reply<APIRecord> r) override { r(list("listChannels", {})); }
  void getChannel(const std::string& id, Reply<std::optional<APIRecord>> r) override { r(maybe("getChannel", {id})); }
  void getSelectedChannel(Reply<std::optional<APIRecord>> r) override { r(maybe("getSelectedChannel", {})); }
  void listChannelKeywords(const std::string& id, Reply<std::optional<APIRecord>> r) override {
    r(maybe("listChannelKeywords", {id}));
  }
  void listGroups(Reply<APIRecord> r) override { r(list("listGroups", {})); }
  void getGroup(const std::string& id, Reply<std::optional<APIRecord>> r) override { r(maybe("getGroup", {id})); }
  void listTranscript(const std::optional<std::string>& channelId, const std::optional<Time>& since, int limit,
                      int offset, Reply<APIPagedResult> r) override {
    nlohmann::json sinceSeconds = nullptr;
    if (since) {
      sinceSeconds = std::chrono::duration_cast<std::chrono::seconds>(since->time_since_epoch()).count();
    }
    record("listTranscript", {opt(channelId), sinceSeconds, limit, offset});
    r(page());
  }
  void getTranscriptEntry(const std::string& id, Reply<std::optional<APIRecord>> r) override {
    r(maybe("getTranscriptEntry", {id}));
  }
  void listKeywords(Reply<APIRecord> r) override { r(list("listKeywords", {})); }
  void getKeyword(const std::string& id, Reply<std::optional<APIRecord>> r) override { r(maybe("getKeyword", {id})); }
  void listAutomations(Reply<APIRecord> r) override { r(list("listAutomations", {})); }
  void getAutomation(const std::string& id, Reply<std::optional<APIRecord>> r) override {
    r(maybe("getAutomation", {id}));
  }
  void listConfigurations(Reply<APIRecord> r) override { r(list("listConfigurations", {})); }
  void getActiveConfiguration(Reply<APIRecord> r) override { r(list("getActiveConfiguration", {})); }
  void listAudioDevices(Reply<APIRecord> r) override { r(list("listAudioDevices", {})); }
  void listAudioChannels(const std::string& id, Reply<std::optional<APIRecord>> r) override {
    r(maybe("listAudioChannels", {id}));
  }

  void createChannel(const APIRecord& b, RecordResult r) override { r(result("createChannel", {b})); }
  void updateChannel(const std::string& id, const APIRecord& b, RecordResult r) override {
    r(result("updateChannel", {id, b}));
  }
  void deleteChannel(const std::string& id, Done r) override { r(done("deleteChannel", {id})); }
  void selectChannel(const std::string& id, Done r) override { r(done("selectChannel", {id})); }
  void selectNextChannel(Reply<APIResult<std::optional<APIRecord>>> r) override { r(selection("selectNextChannel")); }
  void selectPreviousChannel(Reply<APIResult<std::optional<APIRecord>>> r) override {
    r(selection("selectPreviousChannel"));
  }
  void sendText(const std::string& id, const std::string& text, Done r) override { r(done("sendText", {id, text})); }
  void createGroup(const APIRecord& b, RecordResult r) override { r(result("createGroup", {b})); }
  void updateGroup(const std::string& id, const APIRecord& b, RecordResult r) override {
    r(result("updateGroup", {id, b}));
  }
  void deleteGroup(const std::string& id, Done r) override { r(done("deleteGroup", {id})); }
  void reorderItems(const std::vector<std::string>& ids, Done r) override { r(done("reorderItems", nlohmann::json::array({nlohmann::json(ids)}))); }
  void createKeyword(const APIRecord& b, RecordResult r) override { r(result("createKeyword", {b})); }
  void updateKeyword(const std::string& id, const APIRecord& b, RecordResult r) override {
    r(result("updateKeyword", {id, b}));
  }
  void deleteKeyword(const std::string& id, Done r) override { r(done("deleteKeyword", {id})); }
  void addChannelKeyword(const std::string& id, const APIRecord& b, RecordResult r) override {
    r(result("addChannelKeyword", {id, b}));
  }
  void removeChannelKeyword(const std::string& id, const std::string& k, Done r) override {
    r(done("removeChannelKeyword", {id, k}));
  }
  void createAutomation(const APIRecord& b, RecordResult r) override { r(result("createAutomation", {b})); }
  void updateAutomation(const std::string& id, const APIRecord& b, RecordResult r) override {
    r(result("updateAutomation", {id, b}));
  }
  void deleteAutomation(const std::string& id, Done r) override { r(done("deleteAutomation", {id})); }
  void triggerAutomation(const std::string& id, Done r) override { r(done("triggerAutomation", {id})); }
  void setAutomationEnabled(const std::string& id, bool on, RecordResult r) override {
    r(result("setAutomationEnabled", {id, on}));
  }
  void createConfiguration(const std::string& name, RecordResult r) override {
    r(result("createConfiguration", {name}));
  }
  void updateConfiguration(const std::string& id, const std::string& name, RecordResult r) override {
    r(result("updateConfiguration", {id, name}));
  }
  void deleteConfiguration(const std::string& id, Done r) override { r(done("deleteConfiguration", {id})); }
  void activateConfiguration(const std::string& id, RecordResult r) override {
    r(result("activateConfiguration", {id}));
  }
  void importConfiguration(const std::string& data, const std::optional<std::string>& name,
                           RecordResult r) override {
    r(result("importConfiguration", {data, opt(name)}));
  }
  // A document holding every kind of password.
  static constexpr const char* kExportedDocument =
      R"({"id":"C1","name":"Main","channels":[{"channel":{"name":"Tower","source":{"local":{"channelPassword":"pw1"}}}},)"
      R"({"channel":{"source":{"network":{"machinePassword":"pw2"}}}},{"group":{"name":"All","groupPassword":"pw3"}}]})";
  void exportConfiguration(const std::string& id, RecordResult r) override {
    auto answer = result("exportConfiguration", {id});
    if (answer) answer = APIRecord{{"name", "Main"}, {"data", QByteArray(kExportedDocument).toBase64().toStdString()}};
    r(answer);
  }
  // One argument that is itself a value: an explicit array, as brace-initialising a json from a
  // single json is a copy with clang and a one-element array with gcc.
  void clearTranscript(const std::optional<std::string>& id, Done r) override {
    r(done("clearTranscript", nlohmann::json::array({opt(id)})));
  }
  void markTranscriptRead(const std::optional<std::string>& id, Done r) override {
    r(done("markTranscriptRead", nlohmann::json::array({opt(id)})));
  }
  void performAction(const std::string& action, Done r) override { r(done("performAction", {action})); }
  void performFlashWindow(const APIRecord& flash, Done r) override { r(done("performFlashWindow", {flash})); }
  void getOSCServer(Reply<APIRecord> r) override { r(list("getOSCServer", {})); }
  void updateOSCServer(const APIRecord& b, RecordResult r) override { r(result("updateOSCServer", {b})); }
  void listOSCDestinations(Reply<APIRecord> r) override { r(list("listOSCDestinations", {})); }
  void getOSCDestination(const std::string& id, Reply<std::optional<APIRecord>> r) override {
    r(maybe("getOSCDestination", {id}));
  }
  void createOSCDestination(const APIRecord& b, RecordResult r) override { r(result("createOSCDestination", {b})); }
  void updateOSCDestination(const std::string& id, const APIRecord& b, RecordResult r) override {
    r(result("updateOSCDestination", {id, b}));
  }
  void deleteOSCDestination(const std::string& id, Done r) override { r(done("deleteOSCDestination", {id})); }
  void sendOSC(const APIRecord& b, Done r) override { r(done("sendOSC", {b})); }
  void listMIDIDevices(Reply<APIRecord> r) override { r(list("listMIDIDevices", {})); }
  void sendMIDI(const APIRecord& b, Done r) override { r(done("sendMIDI", {b})); }
  void getNetworkStatus(Reply<APIRecord> r) override { r(list("getNetworkStatus", {})); }
  void listActivity(int limit, int offset, Reply<APIPagedResult> r) override {
    record("listActivity", {limit, offset});
    r(page());
  }

 private:
  static nlohmann::json opt(const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); }

  void record(const std::string& op, nlohmann::json args) {
    std::lock_guard lock(mutex_);
    calls_.push_back({op, std::move(args)});
  }
  APIRecord answer(const std::string& op) const { return APIRecord{{"op", op}}; }
  APIRecord list(const std::string& op, nlohmann::json args) {
    record(op, std::move(args));
    return answer(op);
  }
  std::optional<APIRecord> maybe(const std::string& op, nlohmann::json args) {
    record(op, std::move(args));
    std::lock_guard lock(mutex_);
    if (absent_.count(op)) return std::nullopt;
    return answer(op);
  }
  std::optional<APIError> failure(const std::string& op) const {
    std::lock_guard lock(mutex_);
    const auto found = failures_.find(op);
    if (found == failures_.end()) return std::nullopt;
    return found->second;
  }
  APIResult<APIRecord> result(const std::string& op, nlohmann::json args) {
    record(op, std::move(args));
    if (auto e = failure(op)) return tl::make_unexpected(*e);
    return answer(op);
  }
  APIResult<void> done(const std::string& op, nlohmann::json args) {
    record(op, std::move(args));
    if (auto e = failure(op)) return tl::make_unexpected(*e);
    return {};
  }
  APIResult<std::optional<APIRecord>> selection(const std::string& op) {
    auto value = maybe(op, {});
    if (auto e = failure(op)) return tl::make_unexpected(*e);
    return value;
  }
  APIPagedResult page() const {
    std::lock_guard lock(mutex_);
    return page_;
  }

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::map<std::string, APIError> failures_;
  std::set<std::string> absent_;
  APIPagedResult page_;
};

}  // namespace quorvel::test
