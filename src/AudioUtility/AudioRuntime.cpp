#include "AudioUtility/AudioRuntime.h"

#include "AudioUtility/AudioCaptureHub.h"
#include "Platform/Audio/PulseAudioSystem.h"

#include <atomic>

namespace quorvel {

namespace {

// Set once, when the runtime is made; read when quitting.
std::atomic<ActorRuntime*> made{nullptr};

}  // namespace

ActorRuntime& audioActorRuntime() {
  static auto* runtime = [] {
    auto* created = new ActorRuntime(2);
    made = created;
    return created;
  }();
  return *runtime;
}

void stopAudioActorRuntime() {
  if (auto* runtime = made.load()) runtime->stop();
  // Then the captures left, and the server connection with its loop thread.
  AudioCaptureHub::stopShared();
  PulseAudioSystem::closeShared();
}

}  // namespace quorvel
