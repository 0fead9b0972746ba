/*
 * Gives a failed retry its text: a fixed phrase or the stored reason.
 */
#include "Data/NetworkChannelError.h"

namespace quorvel {

QString description(const NetworkChannelError& error) {
  switch (error.kind) {
    case NetworkChannelError::Kind::channelNotFound:
      return QStringLiteral("Channel not found");
    case NetworkChannelError::Kind::connectionFailed:
      return error.reason;
  }
  // Reached only by a kind outside the enum.
  return QStringLiteral("Channel not found");
}

}  // namespace quorvel
