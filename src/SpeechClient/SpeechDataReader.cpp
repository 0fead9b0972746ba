#include "SpeechClient/SpeechDataReader.h"

#include "Logging/Logging.h"
#include "SpeechClient/SpeechClient.h"

#include <boost/asio/post.hpp>

namespace quorvel {

SpeechDataReader::SpeechDataReader(speech_input::SpeechDataRequest request, std::weak_ptr<SpeechClient> client,
                                   ActorRuntime::Strand strand, std::uint64_t callID)
    : request_(std::move(request)), client_(std::move(client)), strand_(std::move(strand)), callID_(callID) {}

std::shared_ptr<SpeechDataReader> SpeechDataReader::start(std::shared_ptr<grpc::Channel> channel,
                                                          speech_input::SpeechInput::Stub& stub,
                                                          speech_input::SpeechDataRequest request,
                                                          const HelperKeys& keys, std::weak_ptr<SpeechClient> client,
                                                          ActorRuntime::Strand strand, std::uint64_t callID) {
  std::shared_ptr<SpeechDataReader> reader(
      new SpeechDataReader(std::move(request), std::move(client), std::move(strand), callID));
  reader->self_ = reader;
  reader->channel_ = std::move(channel);
  reader->context_.AddMetadata(HelperKeys::kClientHeader, keys.client);
  reader->helperKey_ = keys.helper;
  // The helper may still be starting: wait for its port instead of failing at once.
  reader->context_.set_wait_for_ready(true);
  stub.async()->SpeechData(&reader->context_, &reader->request_, reader.get());
  reader->StartRead(&reader->response_);
  reader->StartCall();
  return reader;
}

void SpeechDataReader::cancel() {
  if (isDone()) return;
  // The context (and its call) lives as long as this reader, so a cancel racing the end is harmless.
  context_.TryCancel();
}

bool SpeechDataReader::isDone() const {
  std::lock_guard lock(ending_->mutex);
  return ending_->done;
}

bool SpeechDataReader::waitUntilDone(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(ending_->mutex);
  return ending_->changed.wait_for(lock, timeout, [this] { return ending_->done; });
}

void SpeechDataReader::OnReadDone(bool ok) {
  if (!ok) return;  // the end follows in OnDone
  if (!fromOwnHelper()) {
    // Not a word of it is taken; the end follows in OnDone.
    foreign_ = true;
    context_.TryCancel();
    return;
  }
  boost::asio::post(strand_, [client = client_, callID = callID_, response = response_]() mutable {
    if (auto owner = client.lock()) {
      owner->deliver(callID, std::move(response));
    } else {
      Logging::logger("Speech Client")->debug("SpeechClient deallocated… ignoring stream data");
    }
  });
  StartRead(&response_);
}

bool SpeechDataReader::fromOwnHelper() {
  if (!proven_) {
    // The server's first message comes after its initial metadata, which holds the helper's key.
    proven_ = HelperKeys::matches(context_.GetServerInitialMetadata(), HelperKeys::kHelperHeader, helperKey_);
  }
  return proven_;
}

void SpeechDataReader::OnDone(const grpc::Status& status) {
  const auto ending = ending_;
  // The handler owns the last self-reference: once it has run (or been dropped with the
  // runtime) the reader, its context and its channel go on that thread, never on this one.
  // Nothing below may touch this object: the strand may release it at once.
  boost::asio::post(strand_, [self = std::move(self_), code = static_cast<int>(status.error_code()),
                              message = status.error_message()]() mutable {
    if (auto owner = self->client_.lock()) owner->callEnded(self->callID_, code, std::move(message), self->foreign_);
  });
  {
    std::lock_guard lock(ending->mutex);
    ending->done = true;
  }
  ending->changed.notify_all();
}

}  // namespace quorvel
