#include "NetworkBroadcast/StreamTranscriptCall.h"

#include <utility>
#include <vector>

namespace quorvel {

class StreamTranscriptCall::Stream final : public ResponseStream {
 public:
  explicit Stream(StreamTranscriptCall* call, std::function<void(const ResponseStream*)> onEnded)
      : call_(call), onEnded_(std::move(onEnded)) {}

  void send(sharing::StreamResponse message, Completion done) override {
    {
      std::unique_lock lock(mutex_);
      if (!closing_ && call_ && queue_.size() < kMaxQueuedMessages) {
        queue_.push_back(Pending{std::move(message), std::move(done)});
        pump(lock);
        return;
      }
    }
    if (done) done(false);
  }

  void close(grpc::Status status) override {
    std::unique_lock lock(mutex_);
    if (closing_) return;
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
      done = std::move(current_.done);
      if (!ok) {
        // The subscriber is gone: nothing more can be written.
        closing_ = true;
        if (!finishStatus_) finishStatus_ = grpc::Status::CANCELLED;
        for (auto& pending : queue_) dropped.push_back(std::move(pending.done));
        queue_.clear();
      }
      pump(lock);
    }
    if (done) done(ok);
    for (auto& completion : dropped) {
      if (completion) completion(false);
    }
  }

  void cancelled() {
    std::vector<Completion> dropped;
    {
      std::unique_lock lock(mutex_);
      closing_ = true;
      if (!finishStatus_) finishStatus_ = grpc::Status::CANCELLED;
      for (auto& pending : queue_) dropped.push_back(std::move(pending.done));
      queue_.clear();
      pump(lock);
    }
    for (auto& completion : dropped) {
      if (completion) completion(false);
    }
  }

  void detach() {
    std::lock_guard lock(mutex_);
    call_ = nullptr;
    closing_ = true;
  }

  void done() {
    std::function<void(const ResponseStream*)> onEnded;
    std::vector<Completion> dropped;
    {
      std::lock_guard lock(mutex_);
      for (auto& pending : queue_) dropped.push_back(std::move(pending.done));
      queue_.clear();
      onEnded = std::move(onEnded_);
    }
    for (auto& completion : dropped) {
      if (completion) completion(false);
    }
    if (onEnded) onEnded(this);
  }

 private:
  struct Pending {
    sharing::StreamResponse message;
    Completion done;
  };

  // Starts the next write, or the finish once nothing is left to write. gRPC is called
  // with the lock released, since it may run a reaction inline.
  void pump(std::unique_lock<std::mutex>& lock) {
    if (writing_ || finished_ || !call_) return;
    StreamTranscriptCall* call = call_;
    if (!queue_.empty()) {
      writing_ = true;
      current_ = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      call->StartWrite(&current_.message);
      lock.lock();
      return;
    }
    if (closing_ && finishStatus_) {
      finished_ = true;
      auto status = *finishStatus_;
      lock.unlock();
      call->Finish(std::move(status));
      lock.lock();
    }
  }

  std::mutex mutex_;
  StreamTranscriptCall* call_;
  std::function<void(const ResponseStream*)> onEnded_;
  std::deque<Pending> queue_;
  Pending current_;
  bool writing_ = false;
  bool closing_ = false;
  bool finished_ = false;
  std::optional<grpc::Status> finishStatus_;
};

StreamTranscriptCall* StreamTranscriptCall::start(std::function<void(const ResponseStream*)> onEnded,
                                                  std::shared_ptr<ResponseStream>* streamOut) {
  auto* call = new StreamTranscriptCall();
  call->stream_ = std::make_shared<Stream>(call, std::move(onEnded));
  *streamOut = call->stream_;
  return call;
}

void StreamTranscriptCall::OnWriteDone(bool ok) { stream_->writeDone(ok); }

void StreamTranscriptCall::OnCancel() { stream_->cancelled(); }

void StreamTranscriptCall::OnDone() {
  auto stream = std::move(stream_);
  stream->detach();
  delete this;
  stream->done();
}

}  // namespace quorvel
