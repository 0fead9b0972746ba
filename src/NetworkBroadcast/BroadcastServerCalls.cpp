#include "NetworkBroadcast/BroadcastServerCalls.h"

#include "NetworkBroadcast/ArrivalsEvent.h"
#include "NetworkBroadcast/OneShotCall.h"
#include "NetworkBroadcast/TranscriptBroadcastProvider.h"

#include <boost/asio/post.hpp>
#include <grpc/grpc.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {

const grpc_completion_queue_attributes kNonPolling{GRPC_CQ_CURRENT_VERSION, GRPC_CQ_NEXT, GRPC_CQ_NON_POLLING,
                                                   nullptr};

// How long a shut-down server's ended calls may take to be let go before the queue closes.
constexpr std::chrono::seconds kCallsEndBound{5};

// Hands what `queue` holds to `handle` until `deadline`; false once the queue is shut down.
template <typename Handle>
bool takeUntil(grpc::CompletionQueue& queue, std::chrono::system_clock::time_point deadline, Handle handle) {
  void* tag = nullptr;
  bool ok = false;
  for (;;) {
    switch (queue.AsyncNext(&tag, &ok, deadline)) {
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

}  // namespace

std::shared_ptr<BroadcastServerCalls> BroadcastServerCalls::create(ActorRuntime::Strand strand,
                                                                     TranscriptBroadcastProvider& service,
                                                                     grpc::ServerBuilder& builder, Arrived arrived,
                                                                     StreamTranscriptCall::Ended ended) {
  auto calls = std::shared_ptr<BroadcastServerCalls>(
      new BroadcastServerCalls(std::move(strand), service, std::move(arrived), std::move(ended)));
  calls->arrivals_ = builder.AddCompletionQueue();
  return calls;
}

BroadcastServerCalls::BroadcastServerCalls(ActorRuntime::Strand strand, TranscriptBroadcastProvider& service,
                                             Arrived arrived, StreamTranscriptCall::Ended ended)
    : strand_(strand),
      service_(service),
      arrived_(std::move(arrived)),
      ended_(std::move(ended)),
      calls_(grpc_completion_queue_create(
          grpc_completion_queue_factory_lookup(&kNonPolling), &kNonPolling, nullptr)),
      drainTimer_(strand) {}

BroadcastServerCalls::~BroadcastServerCalls() { shutDown(nullptr, std::chrono::system_clock::now()); }

template <typename Request, typename Response, typename Ask, typename Answer>
void BroadcastServerCalls::expectOneShot(Ask ask, Answer answer) {
  std::lock_guard lock(arrivalsMutex_);
  if (stopping_) return;
  using Call = OneShotCall<Request, Response>;
  Call::expect(
      [this, ask](grpc::ServerContext* context, Request* request, typename Call::Writer* writer, void* tag) {
        (service_.*ask)(context, request, writer, arrivals_.get(), arrivals_.get(), tag);
      },
      [this, answer](const Request& request, Response* response) { return (service_.*answer)(request, response); },
      [this, ask, answer] { expectOneShot<Request, Response>(ask, answer); });
}

void BroadcastServerCalls::start() {
  using Provider = TranscriptBroadcastProvider;
  expectSubscription();
  expectOneShot<sharing::DiscoveryRequest, sharing::DiscoveryResponse>(&Provider::RequestGetAvailableChannels,
                                                                       &Provider::discover);
  expectOneShot<sharing::ValidatePasswordRequest, sharing::ValidatePasswordResponse>(
      &Provider::RequestValidateMachinePassword, &Provider::checkMachinePassword);
  expectOneShot<sharing::ValidateChannelPasswordRequest, sharing::ValidatePasswordResponse>(
      &Provider::RequestValidateChannelPassword, &Provider::checkChannelPassword);
  expectOneShot<sharing::ValidateGroupPasswordRequest, sharing::ValidatePasswordResponse>(
      &Provider::RequestValidateGroupPassword, &Provider::checkGroupPassword);
  // Joined by shutDown(), which the owner calls before letting go.
  arrivalsThread_ = std::thread([this] { takeArrivals(); });
}

void BroadcastServerCalls::expectSubscription() {
  std::lock_guard lock(arrivalsMutex_);
  if (stopping_) return;
  std::weak_ptr<BroadcastServerCalls> weak = weak_from_this();
  StreamTranscriptCall::expect(
      service_, calls_, *arrivals_, [this](StreamTranscriptCall* call, bool ok) { subscriptionArrived(call, ok); },
      [weak] {
        if (auto self = weak.lock()) self->started();
      },
      ended_);
}

void BroadcastServerCalls::subscriptionArrived(StreamTranscriptCall* call, bool ok) {
  if (!ok) {  // the server is shutting down: no call came
    delete call;
    return;
  }
  expectSubscription();
  ++open_;
  if (call->takeRequest()) arrived_(call->request(), call->stream());
  {
    // A subscriber that left at once may have ended the call meanwhile on the strand.
    std::lock_guard lock(drainMutex_);
    if (call->arrivalHandled()) {
      --open_;
      delete call;
      return;
    }
  }
  // Its end has to be noticed even if nothing is ever written.
  wake();
}

void BroadcastServerCalls::takeArrivals() {
  // Whoever waits here also reads the sockets; the calls' queue polls none, so draining it
  // on the strand costs no look at them.
  void* tag = nullptr;
  bool ok = false;
  for (;;) {
    const unsigned before = writes_.load();
    waitingOnSockets_ = true;
    if (writes_.load() == before) {
      const bool more = arrivals_->Next(&tag, &ok);
      waitingOnSockets_ = false;
      if (!more) return;
      took(tag, ok);
      if (writes_.load() == before) continue;
    }
    waitingOnSockets_ = false;
    // Writes go out: their answers are read together, for as long as writes keep going out,
    // so a write during a rest needs no kick.
    for (;;) {
      const unsigned atRest = writes_.load();
      restOffSockets();
      if (!takeWhatCame()) return;
      if (writes_.load() == atRest) break;
    }
  }
}

void BroadcastServerCalls::restOffSockets() {
  const auto rest = BootClock::now() < callsSeriesEnds_ ? kCallsGathering : kAnswersGathering;
  std::unique_lock lock(arrivalsMutex_);
  restEnds_.wait_for(lock, rest, [this] { return stopping_; });
}

void BroadcastServerCalls::took(void* tag, bool ok) {
  auto* event = static_cast<ArrivalsEvent*>(tag);
  if (event != &kick_) callsSeriesEnds_ = BootClock::now() + kCallsSeries;
  event->completed(ok);
}

bool BroadcastServerCalls::takeWhatCame() {
  // A look handles one ready socket and returns, so it takes a look per connection (and a few
  // for the listener and the queue's wake-ups) to read what came; none of them waits.
  const int looks = std::max(open_.load(), 0) + kLooksBeyondCalls;
  for (int look = 0; look < looks; ++look) {
    void* tag = nullptr;
    bool ok = false;
    switch (arrivals_->AsyncNext(&tag, &ok, std::chrono::system_clock::time_point())) {
      case grpc::CompletionQueue::GOT_EVENT:
        took(tag, ok);
        break;
      case grpc::CompletionQueue::TIMEOUT:
        break;
      case grpc::CompletionQueue::SHUTDOWN:
        return false;
    }
  }
  return true;
}

void BroadcastServerCalls::writeGoesOut() {
  ++writes_;
  if (!waitingOnSockets_.exchange(false)) return;
  std::lock_guard lock(arrivalsMutex_);
  // Once stopping, the queue may be shut down; the thread leaves its wait then anyway.
  if (!stopping_) kick_.set(arrivals_.get());
}

void BroadcastServerCalls::startingWrites(const std::function<void()>& work) {
  if (batching_) {  // the outer batch drains
    work();
    return;
  }
  batching_ = true;
  work();
  batching_ = false;
  if (std::exchange(batchStarted_, false)) drainNow();
}

void BroadcastServerCalls::started() {
  ++underWay_;
  // At the first write already: its answer comes before the batch's last write went out.
  writeGoesOut();
  if (strand_.running_in_this_thread() && batching_) {
    batchStarted_ = true;
    return;
  }
  wake();
}

void BroadcastServerCalls::wake() {
  if (drainPosted_.exchange(true)) return;
  boost::asio::post(strand_, [weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->drainPosted_ = false;
      self->drainNow();
    }
  });
}

void BroadcastServerCalls::drainNow() {
  std::lock_guard lock(drainMutex_);
  if (shutDown_) return;
  drainUntil(std::chrono::system_clock::time_point());
  scheduleDrain();
}

void BroadcastServerCalls::scheduleDrain() {
  std::chrono::milliseconds delay{0};
  if (underWay_ > 0) {
    delay = kWritePoll;
  } else if (open_ > 0) {
    delay = kOpenCallPoll;
  } else {
    return;
  }
  const auto due = BootClock::now() + delay;
  if (drainTimerArmed_ && drainDue_ <= due) return;
  drainTimerArmed_ = true;
  drainDue_ = due;
  drainTimer_.expires_at(due);
  drainTimer_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
    if (error) return;
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->drainMutex_);
      self->drainTimerArmed_ = false;
    }
    self->drainNow();
  });
}

bool BroadcastServerCalls::drainUntil(std::chrono::system_clock::time_point deadline) {
  return takeUntil(calls_, deadline, [this](void* tag, bool ok) { handle(tag, ok); });
}

void BroadcastServerCalls::handle(void* tag, bool ok) {
  const auto* what = static_cast<StreamTranscriptCall::Tag*>(tag);
  auto* call = what->call;
  if (what->step == StreamTranscriptCall::Step::written || what->step == StreamTranscriptCall::Step::finished) {
    --underWay_;
  }
  if (call->completed(what->step, ok)) {
    --open_;
    delete call;
  }
}

void BroadcastServerCalls::shutDown(grpc::Server* server, std::chrono::system_clock::time_point deadline) {
  // The owner may be let go off the strand: the drain lock keeps this and the strand's drains
  // apart.
  {
    std::lock_guard lock(drainMutex_);
    if (shutDown_) return;
    shutDown_ = true;
    drainTimer_.cancel();
  }
  if (server) {
    // The server waits for its calls to end, and their ends are drained here.
    std::atomic<bool> serverDown{false};
    std::thread stopping([&] {
      server->Shutdown(deadline);
      server->Wait();
      serverDown = true;
    });
    while (!serverDown) {
      std::lock_guard lock(drainMutex_);
      drainUntil(std::chrono::system_clock::now() + std::chrono::milliseconds(10));
    }
    stopping.join();
  }
  {
    std::lock_guard lock(arrivalsMutex_);
    stopping_ = true;
  }
  restEnds_.notify_all();
  arrivals_->Shutdown();
  if (arrivalsThread_.joinable()) {
    arrivalsThread_.join();
  } else {
    takeArrivals();
  }
  if (server) {
    // A call whose end is not drained yet can still be handed a write (a broadcast, or the next
    // write after one completed), which gRPC refuses on a queue already shut down: the queue
    // stays open until every call the server ended is let go.
    const auto bound = std::chrono::steady_clock::now() + kCallsEndBound;
    std::lock_guard lock(drainMutex_);
    while (open_ > 0 && std::chrono::steady_clock::now() < bound) {
      drainUntil(std::chrono::system_clock::now() + std::chrono::milliseconds(10));
    }
  }
  calls_.Shutdown();
  std::lock_guard lock(drainMutex_);
  while (drainUntil(std::chrono::system_clock::now() + std::chrono::seconds(1))) {
  }
}

}  // namespace quorvel
