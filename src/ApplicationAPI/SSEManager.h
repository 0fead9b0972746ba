#pragma once

#include "ApplicationAPI/APIDataSource.h"
#include "ApplicationAPI/APIExecutorGate.h"
#include "ApplicationAPI/EventStreamClient.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {

// The open Server-Sent-Events streams of one server and the transcript events written to
// them. Every operation may be called from any thread; its work runs on the manager's strand.
class SSEManager : public std::enable_shared_from_this<SSEManager> {
 public:
  SSEManager(boost::asio::io_context& io, std::shared_ptr<APIExecutorGate> gate);

  void addConnection(std::string id, std::weak_ptr<EventStreamClient> client,
                     std::optional<std::string> channelFilter);
  void removeConnection(std::string id);

  // `event` is "transcript.added" or "transcript.updated"; `entry` a transcript entry
  // record, whose "channelId" the streams' filters are compared with.
  void broadcast(std::string event, APIRecord entry);
  // A clear of one channel, or of every channel when none is given.
  void broadcastTranscriptCleared(std::optional<std::string> channelId);

  // Reports, on a server thread, how many streams are registered.
  void connectionCount(std::function<void(std::size_t)> reply);

 private:
  struct Connection {
    std::weak_ptr<EventStreamClient> client;
    std::optional<std::string> channelFilter;
  };

  template <typename F>
  void onStrand(F f);
  void write(const std::string& event, const std::string& data, const std::optional<std::string>& channel);

  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  std::shared_ptr<APIExecutorGate> gate_;
  std::map<std::string, Connection> connections_;
};

}  // namespace quorvel
