#include "AudioUtility/AudioRuntime.h"

namespace quorvel {

ActorRuntime& audioActorRuntime() {
  static auto* runtime = new ActorRuntime(2);
  return *runtime;
}

}  // namespace quorvel
