#include "NetworkBroadcast/SharingChannel.h"

#include <grpc/grpc.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <climits>

namespace quorvel {

std::shared_ptr<grpc::Channel> makeSharingChannel(const QString& host, std::uint16_t port) {
  grpc::ChannelArguments arguments;
  arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 1000);
  arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 120000);
  arguments.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, 20000);
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, INT_MAX);
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20000);
  arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
  arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 2);
  arguments.SetInt(GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS, 30 * 60 * 1000);
  arguments.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, 8 * 1024 * 1024);
  arguments.SetInt(GRPC_ARG_HTTP2_MAX_FRAME_SIZE, 16384);
  arguments.SetMaxReceiveMessageSize(4 * 1024 * 1024);
  QString target = host;
  if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))) target = QLatin1Char('[') + host + QLatin1Char(']');
  return grpc::CreateCustomChannel((target + QLatin1Char(':') + QString::number(port)).toStdString(),
                                   grpc::InsecureChannelCredentials(), arguments);
}

}  // namespace quorvel
