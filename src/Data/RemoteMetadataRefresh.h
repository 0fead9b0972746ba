#pragma once

#include "Data/RemoteChannelInfo.h"
#include "Data/RemoteMachineDirectory.h"
#include "Model/CommunicationItem.h"
#include "Model/DiscoveredService.h"
#include "Model/SessionConfiguration.h"

#include <QList>
#include <QObject>
#include <QString>

#include <spdlog/logger.h>

#include <functional>
#include <memory>

namespace quorvel {

// Brings the network channels of a configuration up to date with their publishers: asks each
// channel's publisher, one after another in item order, for its identity and shared channels,
// and takes the machine's id and name and the remote channel's name (or its new id) into the
// channel's source. A publisher shares many channels and answers for all of them at once, so
// it is asked once per run and its answer applied to each of its channels in one write; one
// that does not answer leaves its channels as they are. Main thread only.
class RemoteMetadataRefresh {
 public:
  using ReadConfiguration = std::function<const SessionConfiguration&()>;
  using WriteItems = std::function<void(QList<CommunicationItem>)>;

  // Answers are taken in on the main thread while `context` lives. Without a directory a run
  // only reports that it is done.
  RemoteMetadataRefresh(QObject* context, RemoteMachineDirectory* directory, std::shared_ptr<spdlog::logger> log,
                        ReadConfiguration configuration, WriteItems write);

  // `services` is discovery's list the publishers are found in; `done` runs when every channel
  // has been handled.
  void start(const QList<DiscoveredService>& services, std::function<void()> done);

 private:
  struct Run;
  void next(const std::shared_ptr<Run>& run);
  void apply(const Run& run, const QString& key, const RemoteMachineChannels& response);

  QObject* context_;
  RemoteMachineDirectory* directory_;
  std::shared_ptr<spdlog::logger> log_;
  ReadConfiguration configuration_;
  WriteItems write_;
};

}  // namespace quorvel
