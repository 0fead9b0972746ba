#include "NetworkBroadcast/SharingChannel.h"

#include "NetworkBroadcast/GrpcProcessSettings.h"

#include <grpc/grpc.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <climits>

namespace quorvel {

std::shared_ptr<grpc::Channel> makeSharingChannel(const QString& host, std::uint16_t port) {
  GrpcProcessSettings::apply();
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
  // Transcripts are a trickle of small messages: the bandwidth probe would shrink the window
  // to a few hundred bytes and have every message answered by a window update, a read and a
  // wake-up for the publisher per subscriber and message.
  arguments.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
  arguments.SetInt(GRPC_ARG_HTTP2_MAX_FRAME_SIZE, 16384);
  arguments.SetMaxReceiveMessageSize(4 * 1024 * 1024);
  QString target;
  if (host.contains(QLatin1Char(':'))) {
    // An IPv6 literal, perhaps with a zone: given as an address so the zone's "%" is not
    // read as the start of an escape.
    QString address = host;
    if (address.startsWith(QLatin1Char('[')) && address.endsWith(QLatin1Char(']'))) address = address.mid(1, address.size() - 2);
    address.replace(QLatin1Char('%'), QStringLiteral("%25"));
    target = QStringLiteral("ipv6:[") + address + QStringLiteral("]:") + QString::number(port);
  } else {
    target = host + QLatin1Char(':') + QString::number(port);
  }
  return grpc::CreateCustomChannel(target.toStdString(), grpc::InsecureChannelCredentials(), arguments);
}

}  // namespace quorvel
