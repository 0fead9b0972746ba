#pragma once

#include <QList>
#include <QString>

namespace quorvel {

// One channel another machine shares. Names are that machine's text: show them as plain text.
struct RemoteChannelInfo {
  QString id;
  QString name;
  bool requiresPassword = false;
  QString languageCode;

  friend bool operator==(const RemoteChannelInfo&, const RemoteChannelInfo&) = default;
};

// Another machine's answer to "which channels do you share".
struct RemoteMachineChannels {
  QString machineID;
  QString machineName;
  QList<RemoteChannelInfo> channels;

  friend bool operator==(const RemoteMachineChannels&, const RemoteMachineChannels&) = default;
};

}  // namespace quorvel
