#pragma once

#include <QString>

namespace quorvel {

enum class NetworkChannelError { channelNotFound };

// "Channel not found".
QString description(NetworkChannelError error);

}  // namespace quorvel
