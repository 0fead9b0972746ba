/*
 * Serves a streaming gRPC call on loopback through a single completion queue. The constructor
 * posts one pending call and starts the thread that drains the queue; each arrival posts the next
 * call, queues the channel's metadata and joins the subscriber list. Senders start writes on their
 * own thread, while completions on the queue's thread send what piled up meanwhile. `mutex_`
 * guards the lists and each call's own mutex its write state; the two are never held together.
 */
#include "PlainGrpcPublisher.h"

#include "NetworkBroadcast/ChannelBroadcaster.h"
#include "NetworkBroadcast/ResponseStream.h"
#include "NetworkBroadcast/SharingMessages.h"

#include <grpcpp/impl/serialization_traits.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>

namespace quorvel {

struct PlainGrpcPublisher::Call {
  enum class Step { arrived, written, done };
  // gRPC hands back only a `void*`, so each tag carries its call and step. The tags' addresses
  // must hold until they complete, which is why calls live on the heap.
  struct Tag {
    Call* call;
    Step step;
  };

  grpc::ServerContext context;
  grpc::ByteBuffer request;
  grpc::ServerAsyncWriter<grpc::ByteBuffer> writer{&context};
  Tag arrived{this, Step::arrived};
  Tag written{this, Step::written};
  Tag done{this, Step::done};
  std::mutex mutex;  // what follows
  std::deque<grpc::ByteBuffer> queue;
  bool writing = false;
  bool gone = false;
};

// `subscribers_` takes its size from the member, not the parameter, which has been moved from by
// then.
PlainGrpcPublisher::PlainGrpcPublisher(std::vector<std::string> channelIDs)
    : channelIDs_(std::move(channelIDs)),
      service_(std::make_unique<provider_detail::Base>()),
      subscribers_(channelIDs_.size()) {
  grpc::ServerBuilder builder;
  // Port 0 lets the system choose; `port_` is filled in once the server starts.
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
  builder.RegisterService(service_.get());
  queue_ = builder.AddCompletionQueue();
  server_ = builder.BuildAndStart();
  if (!server_) {
    port_ = 0;
    return;
  }
  expect();
  thread_ = std::thread([this] { serve(); });
}

PlainGrpcPublisher::~PlainGrpcPublisher() {
  // The queue may close only after the server. `Next` then drains the remaining events and returns
  // false, so the join ends before the calls are freed.
  if (server_) server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
  if (queue_) queue_->Shutdown();
  if (thread_.joinable()) thread_.join();
}

void PlainGrpcPublisher::expect() {
  auto call = std::make_unique<Call>();
  Call* raw = call.get();
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // Must precede the request for the call, or gRPC does not accept it.
  raw->context.AsyncNotifyWhenDone(&raw->done);
  service_->RequestStreamTranscript(&raw->context, &raw->request, &raw->writer, queue_.get(), queue_.get(),
                                    &raw->arrived);
}

void PlainGrpcPublisher::serve() {
  void* tag = nullptr;
  bool ok = false;
  while (queue_->Next(&tag, &ok)) {
    const auto* what = static_cast<Call::Tag*>(tag);
    Call& call = *what->call;
    switch (what->step) {
      case Call::Step::arrived: {
        if (!ok) break;  // shutting down
        expect();
        sharing::StreamRequest request;
        grpc::SerializationTraits<sharing::StreamRequest>::Deserialize(&call.request, &request);
        const auto at = std::find(channelIDs_.begin(), channelIDs_.end(), request.channel_id());
        if (at == channelIDs_.end()) {
          call.writer.Finish(grpc::Status(grpc::StatusCode::NOT_FOUND, "Channel not found"), &call.written);
          std::lock_guard lock(call.mutex);
          call.gone = true;
          break;
        }
        // Written before the call is listed, so no `send` can get ahead of the metadata.
        write(call, ResponseStream::serialize(ChannelBroadcaster::metadataMessage({*at, "Speech", "en_US", std::nullopt})));
        std::lock_guard lock(mutex_);
        subscribers_[static_cast<std::size_t>(at - channelIDs_.begin())].push_back(&call);
        break;
      }
      case Call::Step::written: {
        std::lock_guard lock(call.mutex);
        call.writing = false;
        if (!ok) call.gone = true;
        if (call.gone) {
          call.queue.clear();
        } else if (!call.queue.empty()) {
          call.writing = true;
          call.writer.Write(call.queue.front(), &call.written);
          call.queue.pop_front();
        }
        break;
      }
      case Call::Step::done: {
        std::lock_guard lock(call.mutex);
        call.gone = true;
        call.queue.clear();
        break;
      }
    }
  }
}

void PlainGrpcPublisher::write(Call& call, const grpc::ByteBuffer& message) {
  std::lock_guard lock(call.mutex);
  if (call.gone) return;
  // gRPC allows one outstanding write per stream. Of three quick messages the first is written and
  // two queue; each completion starts the next.
  if (call.writing) {
    call.queue.push_back(message);
    return;
  }
  call.writing = true;
  call.writer.Write(message, &call.written);
}

void PlainGrpcPublisher::send(int channel, const grpc::ByteBuffer& message) {
  // The copied pointers stay valid without the lock, since `calls_` drops nothing before
  // destruction.
  std::vector<Call*> subscribers;
  {
    std::lock_guard lock(mutex_);
    subscribers = subscribers_[static_cast<std::size_t>(channel)];
  }
  for (Call* call : subscribers) write(*call, message);
}

}  // namespace quorvel
