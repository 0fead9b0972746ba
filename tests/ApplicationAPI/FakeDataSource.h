/*
 * Plays the application behind the API server in tests, answering from small fixed records instead
 * of live state. Replies are given inside the call itself, before it returns, except that status
 * replies can be parked and let go later, which lets a test act while a request is pending.
 * Webhook calls are stored as they arrive, so a test can prove that a request did or did not reach
 * the application. One mutex guards the stored webhooks and the parked replies, because the test
 * and the server may use the object from different threads.
 */
#pragma once

#include "ApplicationAPI/APIDataSource.h"

#include <mutex>

namespace quorvel::test {

// Answers the reads with small fixed records; remembers the webhooks it was asked to run.
class FakeDataSource : public APIDataSource {
 public:
  struct Webhook {
    std::string path;
    std::optional<std::string> body;
    std::string method;
    APIQuery query;
  };

  static APIGroup group(const std::string& id) {
    APIGroup g;
    g.id = id;
    g.name = "Group " + id;
    return g;
  }
  static APIKeyword keyword(const std::string& id) {
    APIKeyword k;
    k.id = id;
    k.text = "fire";
    return k;
  }
  // A transcript entry as the events carry it.
  static APIRecord entry(const std::string& id, const std::string& channel) {
    return {{"id", id}, {"channelId", channel}, {"text", "go forward"}, {"isFinal", true}};
  }

  static APIStatus status(const std::string& version) {
    APIStatus s;
    s.version = version;
    s.channelCount = 2;
    return s;
  }

  void getStatus(Reply<APIStatus> reply) override {
    {
      // The inner scope drops the lock before the reply below runs. A reply that called back into
      // this object would otherwise lock the same non-recursive mutex twice.
      std::lock_guard lock(mutex_);
      if (holdStatus_) {
        heldStatus_.push_back(std::move(reply));
        return;
      }
    }
    reply(status("1.0"));
  }

  // Status replies wait until released, as when the application is busy.
  void holdStatusReplies() {
    std::lock_guard lock(mutex_);
    // Nothing sets this back to false, so status requests made after a release are parked again.
    holdStatus_ = true;
  }
  std::size_t heldStatusReplies() const {
    std::lock_guard lock(mutex_);
    return heldStatus_.size();
  }
  void releaseStatusReplies() {
    std::vector<Reply<APIStatus>> replies;
    {
      std::lock_guard lock(mutex_);
      // The swap empties the list under the lock and the replies then run without it, so a request
      // arriving meanwhile is parked for the next release. The version "late" tells these answers
      // from the immediate "1.0".
      replies.swap(heldStatus_);
    }
    for (auto& reply : replies) reply(status("late"));
  }
  void listItems(Reply<std::vector<APICommunicationItem>> reply) override { reply({}); }
  void getItem(const std::string&, Reply<std::optional<APICommunicationItem>> reply) override { reply(std::nullopt); }
  void getSelectedItem(Reply<std::optional<APICommunicationItem>> reply) override { reply(std::nullopt); }
  void listChannels(Reply<std::vector<APIChannel>> reply) override { reply({}); }
  void getChannel(const std::string&, Reply<std::optional<APIChannel>> reply) override { reply(std::nullopt); }
  void getSelectedChannel(Reply<std::optional<APIChannel>> reply) override { reply(std::nullopt); }
  void listChannelKeywords(const std::string&, Reply<std::optional<std::vector<APIKeyword>>> reply) override {
    reply(std::nullopt);
  }
  void listGroups(Reply<std::vector<APIGroup>> reply) override { reply({group("G1")}); }
  void getGroup(const std::string& id, Reply<std::optional<APIGroup>> reply) override {
    reply(id == "G1" ? std::optional(group(id)) : std::nullopt);
  }
  void listTranscript(const std::optional<std::string>&, const std::optional<Time>&, int, int,
                      Reply<APIPage<APITranscriptEntry>> reply) override {
    reply({});
  }
  void getTranscriptEntry(const std::string& id, Reply<std::optional<APITranscriptEntry>> reply) override {
    // "E1" is the one entry that exists; another id gets an empty optional, which stands for "not
    // found" and is not an error.
    if (id != "E1") return reply(std::nullopt);
    APITranscriptEntry entry;
    entry.id = id;
    entry.channelId = "A";
    entry.text = "go forward";
    entry.source = "audio";
    entry.date = "2025-03-01T08:00:00Z";
    reply(entry);
  }
  void listKeywords(Reply<std::vector<APIKeyword>> reply) override { reply({keyword("K1")}); }
  void getKeyword(const std::string& id, Reply<std::optional<APIKeyword>> reply) override {
    reply(id == "K1" ? std::optional(keyword(id)) : std::nullopt);
  }
  void listAutomations(Reply<std::vector<APIAutomation>> reply) override { reply({}); }
  void getAutomation(const std::string&, Reply<std::optional<APIAutomation>> reply) override { reply(std::nullopt); }
  void listConfigurations(Reply<std::vector<APISessionConfiguration>> reply) override { reply({}); }
  void getActiveConfiguration(Reply<APISessionConfiguration> reply) override {
    reply(APISessionConfiguration{"C1", "Main", 0, 0, 0, std::nullopt});
  }
  void listAudioDevices(Reply<std::vector<APIAudioDevice>> reply) override { reply({}); }
  void listAudioChannels(const std::string&, Reply<std::optional<std::vector<APIAudioChannel>>> reply) override {
    reply(std::nullopt);
  }

  void triggerWebhook(const std::string& path, const std::optional<std::string>& body, const std::string& method,
                      const APIQuery& query, Done reply) override {
    {
      std::lock_guard lock(mutex_);
      // Stored before the reply is given, so a test that has its answer already finds the call
      // here. Calls to "missing" are stored too, although they are answered with an error.
      webhooks_.push_back({path, body, method, query});
    }
    if (path == "missing") return reply(tl::make_unexpected(APIError::notFound("No automation here")));
    reply({});
  }

  // Hands out a copy made under the lock, so the caller can walk it while further webhooks come
  // in.
  std::vector<Webhook> webhooks() const {
    std::lock_guard lock(mutex_);
    return webhooks_;
  }

 private:
  // Mutable because the const readers have to lock it as well.
  mutable std::mutex mutex_;
  std::vector<Webhook> webhooks_;
  bool holdStatus_ = false;
  std::vector<Reply<APIStatus>> heldStatus_;
};

}  // namespace quorvel::test
