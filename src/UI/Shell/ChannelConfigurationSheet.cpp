/*
 * Maps a sheet's kind to its identity string; newSubscription counts only for networkGroup, and an
 * unlisted kind gives an empty string.
 */
#include "UI/Shell/ChannelConfigurationSheet.h"

namespace quorvel {

QString ChannelConfigurationSheet::id() const {
  switch (kind) {
    case Kind::networkGroup:
      return newSubscription ? QStringLiteral("network-group-true") : QStringLiteral("network-group-false");
    case Kind::newChannel:
      return QStringLiteral("new-channel");
    case Kind::newGroup:
      return QStringLiteral("new-group");
  }
  return {};
}

}  // namespace quorvel
