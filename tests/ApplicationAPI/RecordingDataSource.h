/*
 * Takes the application's place behind the API in tests. Each operation records its name and
 * arguments and calls its reply before it returns. Lookups go through `list`, `maybe` or `page`,
 * and changes through `result`, `done` or `selection`; these draw on the failures, absences and
 * page that the test has set. Records built by `answer` carry the operation's name, so a response
 * shows which operation was reached, and the `fields` overloads turn typed request bodies back
 * into JSON for comparison. One mutex guards the recorded calls and the settings, so the test may
 * use them while the server is calling.
 */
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
  // `args` is an array in the order of the method's parameters. Operations called with nothing to
  // record pass `{}`, which makes it null and not an empty array.
  struct Call {
    std::string op;
    nlohmann::json args;
  };

  // Returns a copy made under the lock, so the caller can go through it while further calls are
  // being recorded.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Lasts for the life of the object, and a second error for the same `op` replaces the first. It
  // affects the operations that answer with an APIResult; plain reads through `list`, `maybe` or
  // `page` do not look at it. `op` must be spelled exactly as the method records it.
  void failWith(const std::string& op, APIError error) {
    std::lock_guard lock(mutex_);
    failures_[op] = std::move(error);
  }
  // Consulted only by `maybe`, so it works for lookups with an optional answer and for selecting
  // the next or previous channel.
  void answerNone(const std::string& op) {
    std::lock_guard lock(mutex_);
    absent_.insert(op);
  }
  // The paged lists answer with records of these ids, out of `totalCount`.
  void setPage(std::vector<std::string> ids, std::int64_t totalCount) {
    std::lock_guard lock(mutex_);
    pageIds_ = std::move(ids);
    pageTotal_ = totalCount;
  }

  // The helper has released the mutex by the time the reply runs, so a reply may call this object
  // again without deadlock.
  void getStatus(Reply<APIStatus> r) override { r(list<APIStatus>("getStatus", {})); }
  void listItems(Reply<std::vector<APICommunicationItem>> r) override {
    r(list<std::vector<APICommunicationItem>>("listItems", {}));
  }
  void getItem(const std::string& id, Reply<std::optional<APICommunicationItem>> r) override {
    r(maybe<APICommunicationItem>("getItem", {id}));
  }
  void getSelectedItem(Reply<std::optional<APICommunicationItem>> r) override {
    r(maybe<APICommunicationItem>("getSelectedItem", {}));
  }
  void listChannels(Reply<std::vector<APIChannel>> r) override { r(list<std::vector<APIChannel>>("listChannels", {})); }
  void getChannel(const std::string& id, Reply<std::optional<APIChannel>> r) override {
    r(maybe<APIChannel>("getChannel", {id}));
  }
  void getSelectedChannel(Reply<std::optional<APIChannel>> r) override {
    r(maybe<APIChannel>("getSelectedChannel", {}));
  }
  void listChannelKeywords(const std::string& id, Reply<std::optional<std::vector<APIKeyword>>> r) override {
    r(maybe<std::vector<APIKeyword>>("listChannelKeywords", {id}));
  }
  void listGroups(Reply<std::vector<APIGroup>> r) override { r(list<std::vector<APIGroup>>("listGroups", {})); }
  void getGroup(const std::string& id, Reply<std::optional<APIGroup>> r) override {
    r(maybe<APIGroup>("getGroup", {id}));
  }
  void listTranscript(const std::optional<std::string>& channelId, const std::optional<Time>& since, int limit,
                      int offset, Reply<APIPage<APITranscriptEntry>> r) override {
    // Stays null when no time was given, so "absent" and "the epoch" (0) are recorded differently.
    nlohmann::json sinceSeconds = nullptr;
    if (since) {
      // The cast drops fractions of a second: 1500 ms after the epoch is recorded as 1.
      sinceSeconds = std::chrono::duration_cast<std::chrono::seconds>(since->time_since_epoch()).count();
    }
    // All four positions are filled on every call; asking for channel "A" alone, with limit 50,
    // gives ["A", null, 50, 0].
    record("listTranscript", {opt(channelId), sinceSeconds, limit, offset});
    r(page<APITranscriptEntry>());
  }
  void getTranscriptEntry(const std::string& id, Reply<std::optional<APITranscriptEntry>> r) override {
    r(maybe<APITranscriptEntry>("getTranscriptEntry", {id}));
  }
  void listKeywords(Reply<std::vector<APIKeyword>> r) override { r(list<std::vector<APIKeyword>>("listKeywords", {})); }
  void getKeyword(const std::string& id, Reply<std::optional<APIKeyword>> r) override {
    r(maybe<APIKeyword>("getKeyword", {id}));
  }
  void listAutomations(Reply<std::vector<APIAutomation>> r) override {
    r(list<std::vector<APIAutomation>>("listAutomations", {}));
  }
  void getAutomation(const std::string& id, Reply<std::optional<APIAutomation>> r) override {
    r(maybe<APIAutomation>("getAutomation", {id}));
  }
  void listConfigurations(Reply<std::vector<APISessionConfiguration>> r) override {
    r(list<std::vector<APISessionConfiguration>>("listConfigurations", {}));
  }
  void getActiveConfiguration(Reply<APISessionConfiguration> r) override {
    r(list<APISessionConfiguration>("getActiveConfiguration", {}));
  }
  void listAudioDevices(Reply<std::vector<APIAudioDevice>> r) override {
    r(list<std::vector<APIAudioDevice>>("listAudioDevices", {}));
  }
  void listAudioChannels(const std::string& id, Reply<std::optional<std::vector<APIAudioChannel>>> r) override {
    r(maybe<std::vector<APIAudioChannel>>("listAudioChannels", {id}));
  }

  // A body on its own is wrapped by `one`, giving [{"name": "Tower"}]; updates put the id first
  // and give [id, {...}].
  void createChannel(const APICreateChannel& b, Reply<APIResult<APIChannel>> r) override {
    r(result<APIChannel>("createChannel", one(b)));
  }
  void updateChannel(const std::string& id, const APIUpdateChannel& b, Reply<APIResult<APIChannel>> r) override {
    r(result<APIChannel>("updateChannel", {id, fields(b)}));
  }
  void deleteChannel(const std::string& id, Done r) override { r(done("deleteChannel", {id})); }
  void selectChannel(const std::string& id, Done r) override { r(done("selectChannel", {id})); }
  // Can be steered by both `failWith` and `answerNone`; see `selection` for which one wins.
  void selectNextChannel(Reply<APIResult<std::optional<APICommunicationItem>>> r) override {
    r(selection("selectNextChannel"));
  }
  void selectPreviousChannel(Reply<APIResult<std::optional<APICommunicationItem>>> r) override {
    r(selection("selectPreviousChannel"));
  }
  void sendText(const std::string& id, const std::string& text, Done r) override { r(done("sendText", {id, text})); }
  void createGroup(const APICreateGroup& b, Reply<APIResult<APIGroup>> r) override {
    r(result<APIGroup>("createGroup", one(b)));
  }
  void updateGroup(const std::string& id, const APIUpdateGroup& b, Reply<APIResult<APIGroup>> r) override {
    r(result<APIGroup>("updateGroup", {id, fields(b)}));
  }
  void deleteGroup(const std::string& id, Done r) override { r(done("deleteGroup", {id})); }
  // The list is a single argument, so ids A and B are recorded as [["A","B"]] and not as two
  // arguments.
  void reorderItems(const std::vector<std::string>& ids, Done r) override { r(done("reorderItems", nlohmann::json::array({nlohmann::json(ids)}))); }
  void createKeyword(const APICreateKeyword& b, Reply<APIResult<APIKeyword>> r) override {
    r(result<APIKeyword>("createKeyword", one(b)));
  }
  void updateKeyword(const std::string& id, const APIUpdateKeyword& b, Reply<APIResult<APIKeyword>> r) override {
    r(result<APIKeyword>("updateKeyword", {id, fields(b)}));
  }
  void deleteKeyword(const std::string& id, Done r) override { r(done("deleteKeyword", {id})); }
  void addChannelKeyword(const std::string& id, const APICreateKeyword& b, Reply<APIResult<APIKeyword>> r) override {
    r(result<APIKeyword>("addChannelKeyword", {id, fields(b)}));
  }
  void removeChannelKeyword(const std::string& id, const std::string& k, Done r) override {
    r(done("removeChannelKeyword", {id, k}));
  }
  void createAutomation(const APICreateAutomation& b, Reply<APIResult<APIAutomation>> r) override {
    r(result<APIAutomation>("createAutomation", one(b)));
  }
  void updateAutomation(const std::string& id, const APIUpdateAutomation& b,
                        Reply<APIResult<APIAutomation>> r) override {
    r(result<APIAutomation>("updateAutomation", {id, fields(b)}));
  }
  void deleteAutomation(const std::string& id, Done r) override { r(done("deleteAutomation", {id})); }
  void triggerAutomation(const std::string& id, Done r) override { r(done("triggerAutomation", {id})); }
  void setAutomationEnabled(const std::string& id, bool on, Reply<APIResult<APIAutomation>> r) override {
    r(result<APIAutomation>("setAutomationEnabled", {id, on}));
  }
  void createConfiguration(const std::string& name, Reply<APIResult<APISessionConfiguration>> r) override {
    r(result<APISessionConfiguration>("createConfiguration", {name}));
  }
  void updateConfiguration(const std::string& id, const std::string& name, Reply<APIResult<APISessionConfiguration>> r) override {
    r(result<APISessionConfiguration>("updateConfiguration", {id, name}));
  }
  void deleteConfiguration(const std::string& id, Done r) override { r(done("deleteConfiguration", {id})); }
  void activateConfiguration(const std::string& id, Reply<APIResult<APISessionConfiguration>> r) override {
    r(result<APISessionConfiguration>("activateConfiguration", {id}));
  }
  // An absent name is recorded as null, so the array has two entries either way.
  void importConfiguration(const std::string& data, const std::optional<std::string>& name, Reply<APIResult<APISessionConfiguration>> r) override {
    r(result<APISessionConfiguration>("importConfiguration", {data, opt(name)}));
  }
  // A document holding every kind of password.
  static constexpr const char* kExportedDocument =
      R"({"id":"C1","name":"Main","channels":[{"channel":{"name":"Tower","source":{"local":{"channelPassword":"pw1"}}}},)"
      R"({"channel":{"source":{"network":{"machinePassword":"pw2"}}}},{"group":{"name":"All","groupPassword":"pw3"}}]})";
  // Written out because its answer is not made by `answer`. Whatever the id, success gives the
  // name "Main" and the document above in base64.
  void exportConfiguration(const std::string& id, Reply<APIResult<APIExportConfiguration>> r) override {
    record("exportConfiguration", {id});
    // The call is already recorded at this point, so a test sees it even when the export is told
    // to fail.
    if (auto e = failure("exportConfiguration")) return r(tl::make_unexpected(*e));
    r(APIExportConfiguration{"Main", QByteArray(kExportedDocument).toBase64().toStdString(), std::nullopt});
  }
  // One argument that is itself a value: an explicit array, as brace-initialising a json from a
  // single json is a copy with clang and a one-element array with gcc.
  void clearTranscript(const std::optional<std::string>& id, Done r) override {
    // Without an id this records [null], which still shows that there was one argument.
    r(done("clearTranscript", nlohmann::json::array({opt(id)})));
  }
  void markTranscriptRead(const std::optional<std::string>& id, Done r) override {
    r(done("markTranscriptRead", nlohmann::json::array({opt(id)})));
  }
  void performAction(const std::string& action, Done r) override { r(done("performAction", {action})); }
  void performFlashWindow(const APIFlashWindow& flash, Done r) override { r(done("performFlashWindow", one(flash))); }
  void getOSCServer(Reply<APIOSCServerConfig> r) override { r(list<APIOSCServerConfig>("getOSCServer", {})); }
  void updateOSCServer(const APIUpdateOSCServer& b, Reply<APIResult<APIOSCServerConfig>> r) override {
    r(result<APIOSCServerConfig>("updateOSCServer", one(b)));
  }
  void listOSCDestinations(Reply<std::vector<APIOSCDestination>> r) override {
    r(list<std::vector<APIOSCDestination>>("listOSCDestinations", {}));
  }
  void getOSCDestination(const std::string& id, Reply<std::optional<APIOSCDestination>> r) override {
    r(maybe<APIOSCDestination>("getOSCDestination", {id}));
  }
  void createOSCDestination(const APICreateOSCDestination& b, Reply<APIResult<APIOSCDestination>> r) override {
    r(result<APIOSCDestination>("createOSCDestination", one(b)));
  }
  void updateOSCDestination(const std::string& id, const APIUpdateOSCDestination& b, Reply<APIResult<APIOSCDestination>> r) override {
    r(result<APIOSCDestination>("updateOSCDestination", {id, fields(b)}));
  }
  void deleteOSCDestination(const std::string& id, Done r) override { r(done("deleteOSCDestination", {id})); }
  void sendOSC(const APISendOSC& b, Done r) override { r(done("sendOSC", one(b))); }
  void listMIDIDevices(Reply<std::vector<APIMIDIDevice>> r) override {
    r(list<std::vector<APIMIDIDevice>>("listMIDIDevices", {}));
  }
  void sendMIDI(const APISendMIDI& b, Done r) override { r(done("sendMIDI", one(b))); }
  void getNetworkStatus(Reply<APINetworkStatus> r) override { r(list<APINetworkStatus>("getNetworkStatus", {})); }
  void listActivity(int limit, int offset, Reply<APIPage<APIActivityEntry>> r) override {
    record("listActivity", {limit, offset});
    r(page<APIActivityEntry>());
  }

 private:
  // The record the operation was given, member by member as the request named them (an
  // absent optional member left out), so that a case reads as the body it came from.
  using J = nlohmann::json;
  // Only absence omits the key: an optional holding false is written as false. The value goes
  // through `fields`, so an optional list or record gets the overload made for it.
  template <typename T>
  static void put(J& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = fields(*value);
  }
  // Fallback for values such as strings, numbers and booleans that the JSON library converts
  // itself. The overloads for particular record types win over it.
  template <typename T>
  static J fields(const T& value) {
    return J(value);
  }
  // Converts element by element so that records inside the list use their own overload; an empty
  // list gives [] and not null.
  template <typename T>
  static J fields(const std::vector<T>& list) {
    auto out = J::array();
    for (const auto& element : list) out.push_back(fields(element));
    return out;
  }
  static J fields(const APICreateChannel& v) {
    // A brace list made up of pairs that begin with a string becomes a JSON object, here {"name":
    // ...}.
    J j{{"name", v.name}};
    put(j, "color", v.color);
    put(j, "speechLocale", v.speechLocale);
    put(j, "typingEnabled", v.typingEnabled);
    return j;
  }
  static J fields(const APIUpdateChannel& v) {
    // Starts as an object so that an update naming no member is recorded as {}; a default J would
    // be null.
    J j = J::object();
    put(j, "name", v.name);
    put(j, "color", v.color);
    // Comes after the colour is put, so removal wins if both are set. The null tells "clear the
    // colour" apart from a missing key, which means it was not mentioned.
    if (v.removeColor) j["color"] = nullptr;
    put(j, "speechLocale", v.speechLocale);
    put(j, "typingEnabled", v.typingEnabled);
    return j;
  }
  static J fields(const APICreateGroup& v) {
    J j{{"name", v.name}};
    put(j, "channelIds", v.channelIds);
    put(j, "shareOnNetwork", v.shareOnNetwork);
    return j;
  }
  static J fields(const APIUpdateGroup& v) {
    J j = J::object();
    put(j, "name", v.name);
    put(j, "channelIds", v.channelIds);
    put(j, "shareOnNetwork", v.shareOnNetwork);
    return j;
  }
  // Shared by creating and updating, which differ in `text`: required in one and optional in the
  // other. The caller therefore puts `text` into `j` first and passes it by value to be completed.
  template <typename Keyword>
  static J keywordFields(J j, const Keyword& v) {
    put(j, "shouldHighlight", v.shouldHighlight);
    put(j, "highlightColor", v.highlightColor);
    put(j, "replacementText", v.replacementText);
    put(j, "isSensitive", v.isSensitive);
    return j;
  }
  static J fields(const APICreateKeyword& v) { return keywordFields(J{{"text", v.text}}, v); }
  static J fields(const APIUpdateKeyword& v) {
    J j = J::object();
    put(j, "text", v.text);
    return keywordFields(j, v);
  }
  // Triggers and actions as the answers write them.
  static J fields(const APIAutomationTrigger& v) { return J(nlohmann::ordered_json(v)); }
  static J fields(const APIAutomationAction& v) { return J(nlohmann::ordered_json(v)); }
  static J fields(const APICreateAutomation& v) {
    // `actions` is a plain list and takes the vector overload, which converts each action with the
    // overload above.
    J j{{"name", v.name}, {"trigger", fields(v.trigger)}, {"actions", fields(v.actions)}};
    put(j, "enabled", v.enabled);
    put(j, "executionPolicy", v.executionPolicy);
    return j;
  }
  static J fields(const APIUpdateAutomation& v) {
    // `trigger` and `actions` are optional here; when present they are written in the same form as
    // for a new automation.
    J j = J::object();
    put(j, "name", v.name);
    put(j, "enabled", v.enabled);
    put(j, "executionPolicy", v.executionPolicy);
    put(j, "trigger", v.trigger);
    put(j, "actions", v.actions);
    return j;
  }
  static J fields(const APIFlashWindow& v) {
    J j = J::object();
    put(j, "duration", v.duration);
    put(j, "text", v.text);
    put(j, "repeats", v.repeats);
    return j;
  }
  static J fields(const APIUpdateOSCServer& v) {
    J j = J::object();
    put(j, "isEnabled", v.isEnabled);
    put(j, "receivePort", v.receivePort);
    return j;
  }
  static J fields(const APICreateOSCDestination& v) {
    // Name, host and port are required and so appear every time; `isEnabled` appears only if the
    // request had it.
    J j{{"name", v.name}, {"host", v.host}, {"port", v.port}};
    put(j, "isEnabled", v.isEnabled);
    return j;
  }
  static J fields(const APIUpdateOSCDestination& v) {
    J j = J::object();
    put(j, "name", v.name);
    put(j, "host", v.host);
    put(j, "port", v.port);
    put(j, "isEnabled", v.isEnabled);
    return j;
  }
  static J fields(const APIOSCArgument& v) { return J{{"type", v.type}, {"value", v.value}}; }
  static J fields(const APISendOSC& v) {
    J j{{"addressPattern", v.addressPattern}};
    put(j, "destinationId", v.destinationId);
    put(j, "arguments", v.arguments);
    return j;
  }
  static J fields(const APISendMIDI& v) {
    // Type and channel are always written, the rest only when given: a message with note 60 and
    // velocity 100 has no "controller" or "program" key.
    J j{{"type", v.type}, {"channel", v.channel}};
    put(j, "deviceId", v.deviceId);
    put(j, "note", v.note);
    put(j, "velocity", v.velocity);
    put(j, "controller", v.controller);
    put(j, "value", v.value);
    put(j, "program", v.program);
    return j;
  }
  // One argument that is itself a record: an explicit array (see clearTranscript).
  template <typename T>
  static J one(const T& value) {
    return J::array({fields(value)});
  }

  // Both branches are made json explicitly because the conditional operator needs one common type.
  static nlohmann::json opt(const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); }

  // Holds the lock only for the append. The mutex is not recursive, so helpers must call this
  // before taking the lock themselves.
  void record(const std::string& op, nlohmann::json args) {
    std::lock_guard lock(mutex_);
    calls_.push_back({op, std::move(args)});
  }
  // The answer naming the operation: a JSON record {"op": name}, a typed record whose id and
  // name (or text) are the operation's name where it has them (a local channel), or a list of one
  // such record.
  template <typename Record = APIRecord>
  static Record answer(const std::string& op) {
    if constexpr (std::is_same_v<Record, APIRecord>) {
      return APIRecord{{"op", op}};
    } else if constexpr (requires { typename Record::value_type; }) {
      // For a container type, builds one element by calling itself with the element type, so a
      // vector of channels holds one channel named after the operation.
      return Record{answer<typename Record::value_type>(op)};
    } else {
      Record value;
      // Each test is made at compile time, so a record without the member skips that line and
      // still compiles. The other members keep their defaults.
      if constexpr (requires { value.id; }) value.id = op;
      if constexpr (requires { value.name; }) value.name = op;
      if constexpr (requires { value.text; }) value.text = op;
      if constexpr (std::is_same_v<Record, APIChannel>) value.sourceType = "local";
      return value;
    }
  }
  // Also serves single records such as the status. It looks at neither failures nor absences, so
  // it answers every time.
  template <typename Record = APIRecord>
  Record list(const std::string& op, nlohmann::json args) {
    record(op, std::move(args));
    return answer<Record>(op);
  }
  template <typename Record = APIRecord>
  std::optional<Record> maybe(const std::string& op, nlohmann::json args) {
    // Recorded before the lock below is taken; the other way round, `record` would wait for a
    // mutex this thread already holds.
    record(op, std::move(args));
    std::lock_guard lock(mutex_);
    if (absent_.count(op)) return std::nullopt;
    return answer<Record>(op);
  }
  // Returns a copy of the error, so the caller can use it after the lock is gone.
  std::optional<APIError> failure(const std::string& op) const {
    std::lock_guard lock(mutex_);
    const auto found = failures_.find(op);
    if (found == failures_.end()) return std::nullopt;
    return found->second;
  }
  // Records first, so a call that is told to fail still shows up in `calls()`.
  template <typename Record = APIRecord>
  APIResult<Record> result(const std::string& op, nlohmann::json args) {
    record(op, std::move(args));
    if (auto e = failure(op)) return tl::make_unexpected(*e);
    return answer<Record>(op);
  }
  APIResult<void> done(const std::string& op, nlohmann::json args) {
    record(op, std::move(args));
    if (auto e = failure(op)) return tl::make_unexpected(*e);
    // Empty braces make a successful result, as there is no value to carry.
    return {};
  }
  // Has three outcomes: an error if one was set, otherwise success with an item, or success with
  // none after `answerNone`. The call is recorded once, inside `maybe`, and an error wins over an
  // absence because it is checked last.
  APIResult<std::optional<APICommunicationItem>> selection(const std::string& op) {
    auto value = maybe<APICommunicationItem>(op, {});
    if (auto e = failure(op)) return tl::make_unexpected(*e);
    return value;
  }
  // Only the ids are filled in, and the total is the number the test gave, not the count of items.
  // Recording the call is left to the caller.
  template <typename Record>
  APIPage<Record> page() const {
    std::lock_guard lock(mutex_);
    APIPage<Record> out{{}, pageTotal_};
    for (const auto& id : pageIds_) {
      Record value;
      value.id = id;
      out.items.push_back(std::move(value));
    }
    return out;
  }

  // Mutable so that const members such as `calls`, `failure` and `page` can lock it.
  mutable std::mutex mutex_;
  // Kept in the order the calls were recorded and not cleared by any method here, so a test that
  // makes several requests sees them all.
  std::vector<Call> calls_;
  std::map<std::string, APIError> failures_;
  std::set<std::string> absent_;
  std::vector<std::string> pageIds_;
  std::int64_t pageTotal_ = 0;
};

}  // namespace quorvel::test
