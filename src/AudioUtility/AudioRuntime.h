#pragma once

#include "CommonHelpers/ActorRuntime.h"

namespace quorvel {

// The actor runtime of the process-wide audio objects (the shared capture
// hub, and audio inputs and meters made without one): made on first use,
// kept to the end of the process.
ActorRuntime& audioActorRuntime();

// Quitting, once nothing captures any more: cancels its calls in flight and
// joins its threads (work posted later is never run), ends the shared hub's
// captures and closes the shared PulseAudio connection and its loop thread.
void stopAudioActorRuntime();

}  // namespace quorvel
