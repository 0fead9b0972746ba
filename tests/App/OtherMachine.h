/*
 * Construction hands the sharing service one channel marked for the network, `listening` waits
 * until the broadcast service is bound to the given port, and `say` sends text under that
 * channel's id.
 */
#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "Model/CommunicationChannel.h"
#include "Model/NetworkSettings.h"
#include "NetworkBroadcast/TranscriptSharingService.h"
#include "Transcript/TranscriptEntry.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QUuid>

#include <chrono>
#include <cstdint>

namespace quorvel::test {

// Another machine sharing one channel on loopback: its own identity, its own announcement.
struct OtherMachine {
  // Declared before `sharing`, which is built on it: members are made in this order and destroyed
  // in reverse, so the runtime outlives the service.
  ActorRuntime runtime{2};
  TranscriptSharingService sharing;
  CommunicationChannel stage;

  // Ten hex digits of a fresh UUID go into the service type, so two instances, or two test runs,
  // don't announce under the same one.
  OtherMachine(const QUuid& stageID, std::uint16_t port)
      : sharing(runtime, QStringLiteral("OTHER-MACHINE-ID"),
                QStringLiteral("_qv%1._tcp").arg(QUuid::createUuid().toString(QUuid::Id128).left(10))),
        stage(stageID) {
    stage.name = QStringLiteral("Stage");
    LocalAudioSource local;
    local.shareOnNetwork = true;
    stage.source = local;
    NetworkSettings settings;
    settings.enabled = true;
    settings.broadcastName = QStringLiteral("Other");
    settings.port = port;
    sharing.applyConfiguration(settings, {stage}, std::nullopt);
  }
  bool listening(std::uint16_t port) {
    return waitUntil([&] { return sharing.broadcastService()->boundPort() == port; }, std::chrono::seconds(10));
  }
  // The recogniser's final result on the shared channel.
  void say(const QString& text) {
    sharing.broadcast(TranscriptEntry::create(TranscriptEntrySource::audio, QDateTime::currentDateTimeUtc(), text, stage.id));
  }
};

}  // namespace quorvel::test
