#pragma once

#include "NetworkBroadcast/ArrivalsEvent.h"

#include <grpcpp/server_context.h>
#include <grpcpp/support/async_unary_call.h>

#include <functional>
#include <utility>

namespace quorvel {

// One unary call of the sharing service on gRPC's completion-queue API: asked for on the
// arrivals queue, answered at once when it arrives (after asking for the next one), deleted
// when the answer is sent or the call fails.
template <typename Request, typename Response>
class OneShotCall final : public ArrivalsEvent {
 public:
  using Writer = grpc::ServerAsyncResponseWriter<Response>;
  // Asks gRPC for one call, completing with `tag`.
  using Ask = std::function<void(grpc::ServerContext*, Request*, Writer*, void* tag)>;
  using Answer = std::function<grpc::Status(const Request&, Response*)>;

  // `expectAnother` asks for the next call of this kind (unless the server is stopping).
  static void expect(const Ask& ask, Answer answer, std::function<void()> expectAnother) {
    auto* call = new OneShotCall(std::move(answer), std::move(expectAnother));
    ask(&call->context_, &call->request_, &call->writer_, static_cast<ArrivalsEvent*>(call));
  }

  void completed(bool ok) override {
    if (!ok || answered_) {
      delete this;
      return;
    }
    answered_ = true;
    expectAnother_();
    const grpc::Status status = answer_(request_, &response_);
    if (status.ok()) {
      writer_.Finish(response_, status, static_cast<ArrivalsEvent*>(this));
    } else {
      writer_.FinishWithError(status, static_cast<ArrivalsEvent*>(this));
    }
  }

 private:
  OneShotCall(Answer answer, std::function<void()> expectAnother)
      : answer_(std::move(answer)), expectAnother_(std::move(expectAnother)) {}
  ~OneShotCall() = default;

  grpc::ServerContext context_;
  Request request_;
  Response response_;
  Writer writer_{&context_};
  const Answer answer_;
  const std::function<void()> expectAnother_;
  bool answered_ = false;
};

}  // namespace quorvel
