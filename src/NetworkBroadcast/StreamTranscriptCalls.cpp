/*
 * Serves the server side of transcript streams through two completion queues. A thread of its own
 * blocks on the arrivals queue, asks for the next call and hands each new one to the owner. The
 * calls' later events go to a second queue that no thread waits on: it is polled without blocking
 * on the strand, driven by wake() and a timer whose pace follows the counts of open calls and
 * operations under way. shutDown() drains both queues itself, on the caller's thread.
 */
#include "NetworkBroadcast/StreamTranscriptCalls.h"

#include "NetworkBroadcast/TranscriptBroadcastProvider.h"

#include <boost/asio/post.hpp>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

namespace quorvel {

std::shared_ptr<StreamTranscriptCalls> StreamTranscriptCalls::create(ActorRuntime::Strand strand,
                                                                     TranscriptBroadcastProvider& service,
                                                                     grpc::ServerBuilder& builder, Arrived arrived,
                                                                     StreamTranscriptCall::Ended ended) {
  auto calls = std::shared_ptr<StreamTranscriptCalls>(
      new StreamTranscriptCalls(std::move(strand), service, std::move(arrived), std::move(ended)));
  // gRPC takes completion queues only before the server is built, so create() must run ahead of
  // BuildAndStart(); start() needs the built server.
  calls->arrivals_ = builder.AddCompletionQueue();
  return calls;
}

StreamTranscriptCalls::StreamTranscriptCalls(ActorRuntime::Strand strand, TranscriptBroadcastProvider& service,
                                             Arrived arrived, StreamTranscriptCall::Ended ended)
    : strand_(strand),
      service_(service),
      arrived_(std::move(arrived)),
      ended_(std::move(ended)),
      drainTimer_(strand) {}

StreamTranscriptCalls::~StreamTranscriptCalls() { shutDown(nullptr, std::chrono::system_clock::now()); }

void StreamTranscriptCalls::start() {
  std::lock_guard lock(arrivalsMutex_);
  expectNext();
  // Joined by shutDown(), which the owner calls before letting go.
  arrivalsThread_ = std::thread([this] { takeArrivals(); });
}

void StreamTranscriptCalls::expectNext() {
  // Asking for a call on a queue already shut down is an error in gRPC. Both callers hold
  // arrivalsMutex_, so stopping_ cannot change between this check and the request.
  if (stopping_) return;
  std::weak_ptr<StreamTranscriptCalls> weak = weak_from_this();
  StreamTranscriptCall::expect(
      service_, calls_, *arrivals_,
      [weak] {
        if (auto self = weak.lock()) self->started();
      },
      ended_);
}

void StreamTranscriptCalls::takeArrivals() {
  void* tag = nullptr;
  bool ok = false;
  while (arrivals_->Next(&tag, &ok)) {
    auto* call = static_cast<StreamTranscriptCall::Tag*>(tag)->call;
    if (!ok) {  // the server is shutting down: no call came
      // It was never counted in open_, so it goes without a decrement.
      delete call;
      continue;
    }
    {
      // The next call is requested before this one is handed over, so a second client need not
      // wait for arrived_ to return.
      std::lock_guard lock(arrivalsMutex_);
      expectNext();
    }
    ++open_;
    arrived_(call->request(), call->stream());
    // Its end has to be noticed even if nothing is ever written.
    wake();
  }
}

void StreamTranscriptCalls::started() {
  ++underWay_;
  wake();
}

void StreamTranscriptCalls::wake() {
  // Wakes coalesce: two started() before the strand runs leave underWay_ at 2 but post one drain.
  // The flag is cleared before draining, so a wake during the drain posts another.
  if (drainPosted_.exchange(true)) return;
  boost::asio::post(strand_, [weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->drainPosted_ = false;
      self->drainNow();
    }
  });
}

void StreamTranscriptCalls::drainNow() {
  if (shutDown_) return;
  // The epoch is long past, so this takes only the events that are ready and never blocks the
  // strand.
  drainUntil(std::chrono::system_clock::time_point());
  scheduleDrain();
}

void StreamTranscriptCalls::scheduleDrain() {
  std::chrono::milliseconds delay{0};
  if (underWay_ > 0) {
    delay = kWritePoll;
  } else if (open_ > 0) {
    delay = kOpenCallPoll;
  } else {
    return;
  }
  const auto due = BootClock::now() + delay;
  // An earlier or equal wake-up stands. A sooner one replaces it: expires_at() aborts the old
  // wait, whose handler returns on the error and leaves the armed flag to the new wait.
  if (drainTimerArmed_ && drainDue_ <= due) return;
  drainTimerArmed_ = true;
  drainDue_ = due;
  drainTimer_.expires_at(due);
  drainTimer_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
    if (error) return;
    if (auto self = weak.lock()) {
      self->drainTimerArmed_ = false;
      self->drainNow();
    }
  });
}

bool StreamTranscriptCalls::drainUntil(std::chrono::system_clock::time_point deadline) {
  void* tag = nullptr;
  bool ok = false;
  for (;;) {
    switch (calls_.AsyncNext(&tag, &ok, deadline)) {
      case grpc::CompletionQueue::GOT_EVENT:
        handle(tag, ok);
        break;
      case grpc::CompletionQueue::TIMEOUT:
        return true;
      case grpc::CompletionQueue::SHUTDOWN:
        return false;
    }
  }
}

void StreamTranscriptCalls::handle(void* tag, bool ok) {
  const auto* what = static_cast<StreamTranscriptCall::Tag*>(tag);
  auto* call = what->call;
  // Only these two steps give back what started() counted; other events leave underWay_ alone.
  if (what->step == StreamTranscriptCall::Step::written || what->step == StreamTranscriptCall::Step::finished) {
    --underWay_;
  }
  if (call->completed(what->step, ok)) {
    --open_;
    delete call;
  }
}

void StreamTranscriptCalls::shutDown(grpc::Server* server, std::chrono::system_clock::time_point deadline) {
  if (shutDown_) return;
  // Set first, so that a drain already posted does nothing from here on.
  shutDown_ = true;
  drainTimer_.cancel();
  if (server) {
    // The server waits for its calls to end, and their ends are drained here.
    std::atomic<bool> serverDown{false};
    std::thread stopping([&] {
      server->Shutdown(deadline);
      server->Wait();
      serverDown = true;
    });
    while (!serverDown) drainUntil(std::chrono::system_clock::now() + std::chrono::milliseconds(10));
    stopping.join();
  }
  {
    std::lock_guard lock(arrivalsMutex_);
    // Must precede the queue's shutdown, or the arrivals thread could still request a call on it.
    stopping_ = true;
  }
  arrivals_->Shutdown();
  if (arrivalsThread_.joinable()) {
    arrivalsThread_.join();
  } else {
    void* tag = nullptr;
    bool ok = false;
    while (arrivals_->Next(&tag, &ok)) delete static_cast<StreamTranscriptCall::Tag*>(tag)->call;
  }
  calls_.Shutdown();
  // A time-out only starts another round; the loop ends once the queue is shut down and empty.
  while (drainUntil(std::chrono::system_clock::now() + std::chrono::seconds(1))) {
  }
}

}  // namespace quorvel
