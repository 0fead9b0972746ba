#pragma once

#include <grpcpp/channel.h>

#include <QString>

#include <cstdint>
#include <memory>

namespace quorvel {

// A plaintext gRPC channel to another machine's sharing server, with the settings every
// subscription and one-shot call uses (a connection of its own, not one from gRPC's
// process-wide pool: SharingConnections decides which subscriptions share it; reconnect back-off from 1 s by
// 1.6 up to 120 s, no keepalive pings, 30 minutes idle, 4 MiB messages). The host must
// already have passed isAcceptableNetworkHost().
std::shared_ptr<grpc::Channel> makeSharingChannel(const QString& host, std::uint16_t port);

}  // namespace quorvel
