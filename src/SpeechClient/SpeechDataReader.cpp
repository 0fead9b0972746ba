#include "SpeechClient/SpeechDataReader.h"

#include "Diagnostics/Logging.h"
#include "SpeechClient/SpeechClient.h"

#include <boost/asio/post.hpp>

namespace quorvel {

SpeechDataReader::SpeechDataReader(speech_input::SpeechDataRequest request, std::weak_ptr<SpeechClient> client,
                                   ActorRuntime::Strand strand, std::uint64_t callID)
    : request_(std::move(request)), client_(std::move(client)), strand_(std::move(strand)), callID_(callID) {}

std::shared_ptr<SpeechDataReader> SpeechDataReader::start(std::shared_ptr<grpc::Channel> channel,
                                                          speech_input::SpeechInput::Stub& stub,
                                                          speech_input::SpeechDataRequest request,
                                                          std::weak_ptr<SpeechClient> client,
                                                          ActorRuntime::Strand strand, std::uint64_t callID) {
  std::shared_ptr<SpeechDataReader> reader(
      new SpeechDataReader(std::move(request), std::move(client), std::move(strand), callID));
  reader->self_ = reader;
  reader->channel_ = std::move(channel);
  // The helper may still be starting: wait for its port instead of failing at once.
  reader->context_.set_wait_for_ready(true);
  stub.async()->SpeechData(&reader->context_, &reader->request_, reader.get());
  reader->StartRead(&reader->response_);
  reader->StartCall();
  return reader;
}

void SpeechDataReader::OnReadDone(bool ok) {
  if (!ok) return;  // the end follows in OnDone
  boost::asio::post(strand_, [client = client_, callID = callID_, response = response_]() mutable {
    if (auto owner = client.lock()) {
      owner->deliver(callID, std::move(response));
    } else {
      Logging::logger("Speech Client")->debug("SpeechClient deallocated… ignoring stream data");
    }
  });
  StartRead(&response_);
}

bool SpeechDataReader::waitUntilDone(std::chrono::milliseconds timeout) {
  std::unique_lock lock(doneMutex_);
  return doneChanged_.wait_for(lock, timeout, [this] { return done_; });
}

void SpeechDataReader::OnDone(const grpc::Status& status) {
  boost::asio::post(strand_, [client = client_, callID = callID_, code = static_cast<int>(status.error_code()),
                              message = status.error_message()]() mutable {
    if (auto owner = client.lock()) owner->callEnded(callID, code, std::move(message));
  });
  auto self = std::move(self_);  // may release this object: nothing after it
  {
    std::lock_guard lock(doneMutex_);
    done_ = true;
  }
  doneChanged_.notify_all();
}

}  // namespace quorvel
