#pragma once

#include "NetworkBroadcast/TranscriptBroadcastProvider.h"

#include <grpcpp/completion_queue.h>
#include <grpcpp/server.h>
#include <grpcpp/support/byte_buffer.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {

// The plainest publisher gRPC's completion-queue API allows, for the sharing bench: one
// thread waits on the server's queue (it reads the sockets and takes every completion) and
// writes are started by whoever speaks. No strand, no hand-off, no timers, no bookkeeping:
// what serving the same subscriptions costs in gRPC itself. Subscribers are greeted with
// their channel's metadata, as the real publisher does, and are never admitted by password.
class PlainGrpcPublisher {
 public:
  explicit PlainGrpcPublisher(std::vector<std::string> channelIDs);
  ~PlainGrpcPublisher();
  PlainGrpcPublisher(const PlainGrpcPublisher&) = delete;
  PlainGrpcPublisher& operator=(const PlainGrpcPublisher&) = delete;

  // 0 when it could not listen on 127.0.0.1.
  int port() const { return port_; }
  // Queues `message`, a serialised StreamResponse, to every subscriber of channel `channel`.
  void send(int channel, const grpc::ByteBuffer& message);

 private:
  struct Call;

  void expect();
  void serve();  // the queue's thread
  void write(Call& call, const grpc::ByteBuffer& message);

  const std::vector<std::string> channelIDs_;
  std::unique_ptr<provider_detail::Base> service_;  // every method on the queue API
  std::unique_ptr<grpc::ServerCompletionQueue> queue_;
  std::unique_ptr<grpc::Server> server_;
  int port_ = 0;
  std::mutex mutex_;  // the lists below
  std::vector<std::unique_ptr<Call>> calls_;
  std::vector<std::vector<Call*>> subscribers_;  // by channel
  std::thread thread_;
};

}  // namespace quorvel
