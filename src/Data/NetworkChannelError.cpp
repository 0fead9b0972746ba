#include "Data/NetworkChannelError.h"

namespace quorvel {

QString description(NetworkChannelError error) {
  switch (error) {
    case NetworkChannelError::channelNotFound:
      return QStringLiteral("Channel not found");
  }
  return QStringLiteral("Channel not found");
}

}  // namespace quorvel
