#include "NetworkBroadcast/StreamTranscriptReader.h"

#include "NetworkBroadcast/TranscriptBroadcastClient.h"

#include <boost/asio/post.hpp>

namespace quorvel {

StreamTranscriptReader::StreamTranscriptReader(sharing::StreamRequest request,
                                               std::weak_ptr<TranscriptBroadcastClient> client,
                                               ActorRuntime::Strand strand, std::uint64_t callID)
    : request_(std::move(request)), client_(std::move(client)), strand_(std::move(strand)), callID_(callID) {}

std::shared_ptr<StreamTranscriptReader> StreamTranscriptReader::start(std::shared_ptr<grpc::Channel> channel,
                                                                      sharing::StreamRequest request,
                                                                      std::weak_ptr<TranscriptBroadcastClient> client,
                                                                      ActorRuntime::Strand strand,
                                                                      CallsInFlight& calls, std::uint64_t callID) {
  std::shared_ptr<StreamTranscriptReader> reader(
      new StreamTranscriptReader(std::move(request), std::move(client), std::move(strand), callID));
  reader->cancelling_ = std::make_shared<Cancelling>();
  reader->cancelling_->context = &reader->context_;
  reader->registration_ = calls.add([cancelling = reader->cancelling_] {
    std::lock_guard lock(cancelling->mutex);
    if (cancelling->context) cancelling->context->TryCancel();
  });
  if (!reader->registration_) {
    reader->done_.store(true);
    boost::asio::post(reader->strand_, [client = reader->client_, callID] {
      if (auto owner = client.lock()) owner->callEnded(callID, static_cast<int>(grpc::StatusCode::CANCELLED), "Cancelled");
    });
    return reader;
  }
  reader->self_ = reader;
  reader->channel_ = std::move(channel);
  reader->stub_ = sharing::TranscriptBroadcast::NewStub(reader->channel_);
  // A machine that refuses the port is reported at once (the channel retries on its own
  // schedule); one that does not answer is bounded by the client's confirmation timer.
  reader->context_.set_wait_for_ready(false);
  reader->stub_->async()->StreamTranscript(&reader->context_, &reader->request_, reader.get());
  reader->StartRead(&reader->response_);
  reader->StartCall();
  return reader;
}

void StreamTranscriptReader::cancel() {
  if (done_.load()) return;
  context_.TryCancel();
}

void StreamTranscriptReader::OnReadDone(bool ok) {
  if (!ok) return;  // the end follows in OnDone
  boost::asio::post(strand_, [client = client_, callID = callID_, response = response_]() mutable {
    if (auto owner = client.lock()) owner->deliver(callID, std::move(response));
  });
  StartRead(&response_);
}

void StreamTranscriptReader::OnDone(const grpc::Status& status) {
  done_.store(true);
  {
    std::lock_guard lock(cancelling_->mutex);
    cancelling_->context = nullptr;
  }
  // Let go after the post below: until then the runtime still counts the call.
  const auto registration = std::move(registration_);
  // The handler owns the last self-reference, so the reader, its context and its channel
  // go on the strand (or with the runtime, on the thread that ends it). Nothing below may
  // touch this object.
  boost::asio::post(strand_, [self = std::move(self_), code = static_cast<int>(status.error_code()),
                              message = status.error_message()]() mutable {
    if (auto owner = self->client_.lock()) owner->callEnded(self->callID_, code, std::move(message));
  });
}

}  // namespace quorvel
