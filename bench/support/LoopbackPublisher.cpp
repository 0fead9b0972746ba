/*
 * Runs the server's whole life on the strand while the calling thread waits, so the constructor
 * returns with port_ already settled and the destructor returns only after the server has stopped.
 */
#include "LoopbackPublisher.h"

#include <boost/asio/post.hpp>

#include <future>

namespace quorvel::bench {

LoopbackPublisher::LoopbackPublisher(std::vector<TranscriptBroadcastServer::BroadcastChannel> channels,
                                     std::vector<TranscriptBroadcastServer::BroadcastGroup> groups)
    : strand_(runtime_.makeStrand()) {
  runOnStrand([&] {
    TranscriptBroadcastServer::Configuration configuration;
    configuration.host = "127.0.0.1";
    configuration.machineID = "BENCH";
    configuration.machineName = "Bench";
    server_ = TranscriptBroadcastServer::create(strand_, configuration);
    server_->setChannels(std::move(channels));
    server_->setGroups(std::move(groups));
    const auto bound = server_->start();
    port_ = bound ? *bound : -1;
  });
}

LoopbackPublisher::~LoopbackPublisher() {
  runOnStrand([&] {
    if (server_) server_->stop();
    server_.reset();
  });
}

// The wait keeps the captured references alive until the work is done. Calling this from the
// strand would deadlock, as the runtime's single thread would wait for itself.
void LoopbackPublisher::runOnStrand(const std::function<void()>& work) {
  std::promise<void> ran;
  boost::asio::post(strand_, [&] {
    work();
    ran.set_value();
  });
  ran.get_future().wait();
}

}  // namespace quorvel::bench
