// Fan-out of one transcript entry to the subscribers of a channel.
// Baseline: every subscriber's message built and serialised on its own, down to the bytes
// gRPC writes.
// Measured: the broadcaster, which serialises once and queues the same bytes for all.
#include "NetworkBroadcast/ChannelBroadcaster.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

namespace {

using namespace quorvel;

class NullStream : public ResponseStream {
 public:
  using ResponseStream::send;

  void send(grpc::ByteBuffer message, Completion done) override {
    benchmark::DoNotOptimize(message);
    if (done) done(true);
  }
  void close(grpc::Status) override {}
};

QVTranscript::Entry sampleEntry() {
  QVTranscript::Entry entry;
  entry.set_text(std::string(160, 'w'));  // a long spoken sentence
  entry.set_partial(false);
  entry.mutable_date()->set_seconds(1700000000);
  entry.mutable_channel_id()->set_string("6F9619FF-8B86-D011-B42D-00C04FC964FF");
  return entry;
}

void BM_Baseline_SerialisePerSubscriber(benchmark::State& state) {
  const auto entry = sampleEntry();
  const auto subscribers = state.range(0);
  std::uint64_t number = 0;
  for (auto _ : state) {
    ++number;
    for (int i = 0; i < subscribers; ++i) {
      sharing::StreamResponse message;
      auto* data = message.mutable_entry();
      data->set_entry_data(entry.SerializeAsString());
      data->set_sequence_number(number);
      auto bytes = ResponseStream::serialize(message);
      benchmark::DoNotOptimize(bytes);
    }
  }
  state.SetItemsProcessed(state.iterations() * subscribers);
}

void BM_ChannelBroadcasterFanOut(benchmark::State& state) {
  boost::asio::io_context context;
  auto strand = boost::asio::make_strand(context.get_executor());
  auto broadcaster = ChannelBroadcaster::create(strand, {"C", "Channel", "en_US", std::nullopt}, 100);
  std::vector<std::shared_ptr<NullStream>> streams;
  for (int i = 0; i < state.range(0); ++i) {
    streams.push_back(std::make_shared<NullStream>());
    (void)broadcaster->addConsumer(streams.back(), std::nullopt, std::nullopt);
  }
  context.poll();
  const auto entry = sampleEntry();
  for (auto _ : state) {
    broadcaster->broadcast(entry);
    context.poll();  // the completions and the round's time-out bookkeeping
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Baseline_SerialisePerSubscriber)->Arg(1)->Arg(10);
BENCHMARK(BM_ChannelBroadcasterFanOut)->Arg(1)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
