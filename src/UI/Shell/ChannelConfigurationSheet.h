#pragma once

#include <QString>

namespace quorvel {

// The channel or group sheet presented over a main window. Identified by id(): a sheet is
// replaced when the case or the network-group flag changes.
struct ChannelConfigurationSheet {
  enum class Kind { networkGroup, newChannel, newGroup };

  Kind kind = Kind::newChannel;
  // For networkGroup: true subscribes a new network group, false edits the configuring group.
  bool newSubscription = false;

  static ChannelConfigurationSheet networkGroup(bool newSubscription) { return {Kind::networkGroup, newSubscription}; }
  static ChannelConfigurationSheet newChannel() { return {Kind::newChannel, false}; }
  static ChannelConfigurationSheet newGroup() { return {Kind::newGroup, false}; }

  // "network-group-true", "network-group-false", "new-channel", "new-group".
  QString id() const;
};

}  // namespace quorvel
