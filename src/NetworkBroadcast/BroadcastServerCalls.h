#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "NetworkBroadcast/ArrivalsKick.h"
#include "NetworkBroadcast/ResponseStream.h"
#include "NetworkBroadcast/SharingMessages.h"
#include "NetworkBroadcast/StreamTranscriptCall.h"
#include "NetworkUtility/BootClock.h"

#include <boost/asio/basic_waitable_timer.hpp>
#include <grpcpp/completion_queue.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace grpc {
class Server;
class ServerBuilder;
}  // namespace grpc

namespace quorvel {

class TranscriptBroadcastProvider;

// The calls of one sharing server, on gRPC's completion-queue API and with no gRPC threads of
// their own. One thread waits for arrivals (new subscriptions, and the one-shot calls, which
// it answers at once) and, while it waits, reads the sockets. Every delivered message is
// answered by its subscriber with a window update, a few at a time over a millisecond or
// two: so while writes go out, that thread stays off the sockets and reads everything that
// came in one look every kAnswersGathering, instead of waking for each answer. Speech gives a
// subscriber a message every 200 ms, so a look that far apart reads several answers per socket
// in one go; for a while after a call arrived the looks come every kCallsGathering instead, as a
// peer's calls come in short series (discovery, a password check, subscriptions). Everything after a
// subscription arrived (writes, finishes, ends of calls) completes on a queue that polls no
// sockets and that the server's strand drains right after it started writes, shortly after
// while any are still under way, and now and then while calls are open. A broadcast to many
// subscribers thus wakes no thread per write: a write has usually completed by the time the
// strand drains, and the queue's own look costs no system call.
class BroadcastServerCalls : public std::enable_shared_from_this<BroadcastServerCalls> {
 public:
  // A new subscription (on the arrivals thread): `stream` answers it.
  using Arrived = std::function<void(const sharing::StreamRequest& request, std::shared_ptr<ResponseStream> stream)>;

  // How soon writes under way are looked at again, and how often open calls are.
  static constexpr std::chrono::milliseconds kWritePoll{2};
  static constexpr std::chrono::milliseconds kOpenCallPoll{1000};
  // While writes go out, how often the sockets are read. A new call waits at most this long then.
  static constexpr std::chrono::milliseconds kAnswersGathering{500};
  // How often instead for kCallsSeries after a call arrived: the peer's next calls.
  static constexpr std::chrono::milliseconds kCallsGathering{50};
  static constexpr std::chrono::seconds kCallsSeries{3};
  // Looks at the sockets in one reading beyond one per open subscription.
  static constexpr int kLooksBeyondCalls = 4;

  // Registers the arrivals queue with `builder`; start() once the server is built.
  static std::shared_ptr<BroadcastServerCalls> create(ActorRuntime::Strand strand, TranscriptBroadcastProvider& service,
                                                      grpc::ServerBuilder& builder, Arrived arrived,
                                                      StreamTranscriptCall::Ended ended);
  ~BroadcastServerCalls();

  void start();
  // Strand: runs `work`, then drains what the writes it started have done, on this thread.
  // A drain posted from the strand to itself would be handed to another of the pool's threads.
  void startingWrites(const std::function<void()>& work);
  // Shuts `server` (if any) down within `deadline` while the calls' completions are still
  // drained here, then the queues; every call is gone afterwards. Any thread.
  void shutDown(grpc::Server* server, std::chrono::system_clock::time_point deadline);

 private:
  using Timer = boost::asio::basic_waitable_timer<BootClock>;

  BroadcastServerCalls(ActorRuntime::Strand strand, TranscriptBroadcastProvider& service, Arrived arrived,
                       StreamTranscriptCall::Ended ended);

  // Ask gRPC for the next call of a kind; nothing once the server is stopping.
  void expectSubscription();
  // A unary call: `ask` is the generated service's request function, `answer` the provider's handler.
  template <typename Request, typename Response, typename Ask, typename Answer>
  void expectOneShot(Ask ask, Answer answer);
  void subscriptionArrived(StreamTranscriptCall* call, bool ok);  // arrivals thread
  void takeArrivals();                                             // arrivals thread
  void restOffSockets();  // arrivals thread; stopping cuts it short
  void took(void* tag, bool ok);  // arrivals thread: hands an event of the arrivals queue on
  bool takeWhatCame();    // arrivals thread: reads the sockets once; false once shut down
  // Any thread: a write goes out; takes the arrivals thread off the sockets if it waits there.
  void writeGoesOut();
  void started();  // any thread: a write or finish is about to start
  void wake();     // any thread: the strand drains soon
  void drainNow();  // strand
  // Handles what the calls' queue holds until `deadline`; false once the queue is shut down.
  // These three with drainMutex_ held.
  bool drainUntil(std::chrono::system_clock::time_point deadline);
  void handle(void* tag, bool ok);
  void scheduleDrain();

  ActorRuntime::Strand strand_;
  TranscriptBroadcastProvider& service_;
  const Arrived arrived_;
  const StreamTranscriptCall::Ended ended_;
  grpc::CompletionQueue calls_;  // polls no sockets: the arrivals thread does
  std::unique_ptr<grpc::ServerCompletionQueue> arrivals_;
  std::mutex arrivalsMutex_;  // asking for calls against the arrivals queue shutting down
  bool stopping_ = false;     // under arrivalsMutex_
  std::condition_variable restEnds_;  // with arrivalsMutex_: stopping cuts a rest short
  std::thread arrivalsThread_;
  // The arrivals thread's wait on the sockets, and how a write takes it out of there.
  ArrivalsKick kick_;  // set under arrivalsMutex_
  std::atomic<unsigned> writes_{0};
  std::atomic<bool> waitingOnSockets_{false};
  BootClock::time_point callsSeriesEnds_;  // arrivals thread: the looks come often until then
  std::atomic<int> open_{0};      // subscriptions that arrived and are not over
  std::atomic<int> underWay_{0};  // writes and finishes not yet drained
  std::atomic<bool> drainPosted_{false};
  std::mutex drainMutex_;  // the calls' queue, the timer and what follows
  Timer drainTimer_;
  bool drainTimerArmed_ = false;
  bool batching_ = false;      // strand: inside startingWrites()
  bool batchStarted_ = false;  // strand: a write started meanwhile
  BootClock::time_point drainDue_;
  bool shutDown_ = false;
};

}  // namespace quorvel
