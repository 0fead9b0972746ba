#pragma once

#include "NetworkBroadcast/ResponseStream.h"
#include "NetworkBroadcast/SharingMessages.h"

#include <grpcpp/support/server_callback.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvel {

// One StreamTranscript call on the publishing side. Its stream (a ResponseStream shared with
// the channel's broadcaster and the server) queues messages and writes them one at a time;
// the call ends when the stream is closed or the subscriber goes away. All of it runs on
// gRPC's threads and never waits for the server's strand, so a stopping server can always
// end its calls. Deletes itself when gRPC is done with it.
class StreamTranscriptCall final : public grpc::ServerWriteReactor<sharing::StreamResponse> {
 public:
  // The most messages a subscriber may have waiting before further sends fail.
  static constexpr std::size_t kMaxQueuedMessages = 512;

  // `onEnded` runs once, on a gRPC thread, when the call is over.
  static StreamTranscriptCall* start(std::function<void(const ResponseStream*)> onEnded,
                                     std::shared_ptr<ResponseStream>* streamOut);

  void OnWriteDone(bool ok) override;
  void OnCancel() override;
  void OnDone() override;

 private:
  class Stream;
  StreamTranscriptCall() = default;
  std::shared_ptr<Stream> stream_;
};

}  // namespace quorvel
