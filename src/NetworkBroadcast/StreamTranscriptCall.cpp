/*
 * Runs one server-streaming call on completion queues. expect() allocates the call and registers
 * it; send() and close() on its stream feed pump(), which starts one write at a time and then the
 * finish; the draining thread returns each result through completed(), and writeDone() pumps
 * again. The stream may outlive the call, so over() detaches it, while pending_ and over_ together
 * decide when the call may be deleted. Send completions run with the stream's mutex released,
 * since they may call back into it.
 */
#include "NetworkBroadcast/StreamTranscriptCall.h"

#include "NetworkBroadcast/TranscriptBroadcastProvider.h"

#include <grpcpp/impl/serialization_traits.h>

#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

class StreamTranscriptCall::Stream final : public ResponseStream {
 public:
  Stream(StreamTranscriptCall* call, Ended onEnded) : call_(call), onEnded_(std::move(onEnded)) {}

  using ResponseStream::send;

  void send(grpc::ByteBuffer message, Completion done) override {
    {
      std::unique_lock lock(mutex_);
      // The message being written sits in current_, not in queue_, so with no write completing a
      // fresh stream accepts 513 messages: one in flight and 512 waiting. The next one fails at
      // once.
      if (!closing_ && call_ && queue_.size() < kMaxQueuedMessages) {
        // A ByteBuffer has no move: swapping keeps it from copying.
        queue_.push_back(Pending{{}, std::move(done)});
        queue_.back().message.Swap(&message);
        pump(lock);
        return;
      }
    }
    if (done) done(false);
  }

  void close(grpc::Status status) override {
    std::unique_lock lock(mutex_);
    if (closing_) return;
    // From here send() refuses, but messages already queued still go out before the status:
    // closing with one write under way and two waiting means two more writes, then the finish.
    // Only the first close counts.
    closing_ = true;
    finishStatus_ = std::move(status);
    pump(lock);
  }

  void writeDone(bool ok) {
    Completion done;
    std::vector<Completion> dropped;
    {
      std::unique_lock lock(mutex_);
      writing_ = false;
      // Taken out before pump(), which puts the next message's completion into current_.
      done = std::move(current_.done);
      if (!ok) {
        // The subscriber is gone: nothing more can be written.
        dropped = dropQueue();
        finished_ = true;
      }
      pump(lock);
    }
    if (done) done(ok);
    for (auto& completion : dropped) {
      if (completion) completion(false);
    }
  }

  // The call is over (ended by us or by the subscriber): nothing more starts on it.
  void over() {
    std::vector<Completion> dropped;
    {
      std::lock_guard lock(mutex_);
      dropped = dropQueue();
      call_ = nullptr;
    }
    for (auto& completion : dropped) {
      if (completion) completion(false);
    }
  }

  void ended() {
    Ended onEnded;
    {
      std::lock_guard lock(mutex_);
      onEnded = std::move(onEnded_);
    }
    if (onEnded) onEnded(this);
  }

 private:
  struct Pending {
    grpc::ByteBuffer message;
    Completion done;
  };

  // The caller must hold the lock and run the returned completions after releasing it. A write
  // under way is not among them; writeDone() reports that one.
  std::vector<Completion> dropQueue() {
    closing_ = true;
    std::vector<Completion> dropped;
    for (auto& pending : queue_) dropped.push_back(std::move(pending.done));
    queue_.clear();
    return dropped;
  }

  // Starts the next write, or the finish once nothing is left to write. The call counts the
  // operation while the lock is held, so it cannot be over and deleted before gRPC has it;
  // gRPC itself is called with the lock released.
  void pump(std::unique_lock<std::mutex>& lock) {
    if (writing_ || finished_ || !call_) return;
    // over() may clear call_ while the lock is released below, so the pointer is kept here; the
    // raised pending_ keeps the call itself alive.
    StreamTranscriptCall* call = call_;
    if (!queue_.empty()) {
      writing_ = true;
      current_.message.Swap(&queue_.front().message);
      current_.done = std::move(queue_.front().done);
      queue_.pop_front();
      ++call->pending_;
      lock.unlock();
      call->started_();
      call->writer_.Write(current_.message, &call->written_);
      lock.lock();
      return;
    }
    if (closing_ && finishStatus_) {
      finished_ = true;
      auto status = *finishStatus_;
      ++call->pending_;
      lock.unlock();
      call->started_();
      call->writer_.Finish(status, &call->finished_);
      lock.lock();
    }
  }

  std::mutex mutex_;
  StreamTranscriptCall* call_;
  Ended onEnded_;
  std::deque<Pending> queue_;
  Pending current_;
  bool writing_ = false;
  bool closing_ = false;
  bool finished_ = false;
  std::optional<grpc::Status> finishStatus_;
};

StreamTranscriptCall::StreamTranscriptCall(Arrived arrived, Started started, Ended ended)
    : arrival_(this, std::move(arrived)),
      started_(std::move(started)),
      stream_(std::make_shared<Stream>(this, std::move(ended))) {}

StreamTranscriptCall::~StreamTranscriptCall() { stream_->over(); }

void StreamTranscriptCall::expect(TranscriptBroadcastProvider& service, grpc::CompletionQueue& calls,
                                  grpc::ServerCompletionQueue& arrivals, Arrived arrived, Started started,
                                  Ended ended) {
  auto* call = new StreamTranscriptCall(std::move(arrived), std::move(started), std::move(ended));
  // Has to come before the request is registered, as gRPC requires. This event is not counted in
  // pending_; over_ stands for it.
  call->context_.AsyncNotifyWhenDone(&call->done_);
  service.RequestStreamTranscript(&call->context_, &call->requestBytes_, &call->writer_, &calls, &arrivals,
                                  static_cast<ArrivalsEvent*>(&call->arrival_));
}

bool StreamTranscriptCall::takeRequest() {
  if (grpc::SerializationTraits<sharing::StreamRequest>::Deserialize(&requestBytes_, &request_).ok()) return true;
  // The call still exists after a false return: the finish has yet to complete, so deletion waits
  // for completed() or arrivalHandled() to return true.
  stream_->close(grpc::Status(grpc::StatusCode::INTERNAL, "Unable to parse request"));
  return false;
}

std::shared_ptr<ResponseStream> StreamTranscriptCall::stream() const { return stream_; }

bool StreamTranscriptCall::completed(Step step, bool ok) {
  switch (step) {
    case Step::written:
      --pending_;
      stream_->writeDone(ok);
      break;
    case Step::finished:
      --pending_;
      break;
    case Step::done:
      // Ended by us (after the finish) or by the subscriber: a write under way fails.
      over_ = true;
      // Detaching before the idle check means no sender can raise pending_ afterwards, so a zero
      // seen there is final.
      stream_->over();
      break;
  }
  return endedIfIdle();
}

bool StreamTranscriptCall::arrivalHandled() {
  --pending_;
  return endedIfIdle();
}

bool StreamTranscriptCall::endedIfIdle() {
  // If the subscriber leaves during a write, with the arrival already handled, the done step finds
  // pending_ at 1 and returns false; the written step then brings it to 0 and returns true.
  if (!over_ || pending_ > 0) return false;
  stream_->ended();
  return true;
}

}  // namespace quorvel
