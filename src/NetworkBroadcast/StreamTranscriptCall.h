#pragma once

#include "NetworkBroadcast/ArrivalsEvent.h"
#include "NetworkBroadcast/ResponseStream.h"
#include "NetworkBroadcast/SharingMessages.h"

#include <grpcpp/completion_queue.h>
#include <grpcpp/server_context.h>
#include <grpcpp/support/async_stream.h>

#include <atomic>
#include <functional>
#include <memory>

namespace quorvel {

class TranscriptBroadcastProvider;

// One StreamTranscript call on the publishing side, on gRPC's completion-queue API. Its
// stream (a ResponseStream shared with the channel's broadcaster and the server) queues
// messages and writes them one at a time; the call ends when the stream is closed or the
// subscriber goes away. The call's completions land on a queue its owner drains (see
// BroadcastServerCalls), so a write costs no thread wake-up of its own.
class StreamTranscriptCall {
 public:
  // The most messages a subscriber may have waiting before further sends fail.
  static constexpr std::size_t kMaxQueuedMessages = 512;

  // What a completion on the calls' queue was for; a tag there points at one of these.
  enum class Step { written, finished, done };
  struct Tag {
    StreamTranscriptCall* call;
    Step step;
  };

  // Runs before each write or finish is started (any thread), so the owner knows to drain.
  using Started = std::function<void()>;
  // Runs once, on the draining thread, when the call is over.
  using Ended = std::function<void(const ResponseStream*)>;
  // Runs on the arrivals thread when the call arrived (ok) or never will.
  using Arrived = std::function<void(StreamTranscriptCall* call, bool ok)>;

  // Asks gRPC for the next call: its arrival completes on `arrivals`, everything after that
  // on `calls`. Owned by whoever drains those queues; delete it once completed() says so,
  // or after an arrival that failed.
  static void expect(TranscriptBroadcastProvider& service, grpc::CompletionQueue& calls,
                     grpc::ServerCompletionQueue& arrivals, Arrived arrived, Started started, Ended ended);
  ~StreamTranscriptCall();

  // Parses the request that came with the call; a malformed one ends the call.
  bool takeRequest();
  const sharing::StreamRequest& request() const { return request_; }
  std::shared_ptr<ResponseStream> stream() const;

  // A write, the finish or the end of the call completed. Returns true once gRPC has nothing
  // left of the call: then it may be deleted. Call on the draining thread only.
  bool completed(Step step, bool ok);
  // Whoever took the arrival is done with the call: the same answer as completed(), and the
  // same lock as the draining thread, since a subscriber may end the call while it arrives.
  bool arrivalHandled();

 private:
  class Stream;
  bool endedIfIdle();

  class Arrival final : public ArrivalsEvent {
   public:
    Arrival(StreamTranscriptCall* call, Arrived arrived) : call_(call), arrived_(std::move(arrived)) {}
    void completed(bool ok) override {
      // A failed arrival deletes the call, and this with it.
      const auto arrived = arrived_;
      arrived(call_, ok);
    }

   private:
    StreamTranscriptCall* const call_;
    const Arrived arrived_;
  };
  StreamTranscriptCall(Arrived arrived, Started started, Ended ended);

  grpc::ServerContext context_;
  grpc::ByteBuffer requestBytes_;
  sharing::StreamRequest request_;  // parsed from requestBytes_ when the call arrived
  grpc::ServerAsyncWriter<grpc::ByteBuffer> writer_{&context_};
  Arrival arrival_;
  Tag written_{this, Step::written};
  Tag finished_{this, Step::finished};
  Tag done_{this, Step::done};
  const Started started_;
  // Writes and finish started and not yet completed, and the arrival until it is handled.
  std::atomic<int> pending_{1};
  bool over_ = false;            // the end of the call has completed (draining thread)
  std::shared_ptr<Stream> stream_;
};

}  // namespace quorvel
