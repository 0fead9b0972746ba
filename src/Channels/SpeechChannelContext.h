#pragma once

#include "AudioUtility/ConnectedAudioDevices.h"
#include "Channels/HelperMemoryAdmission.h"
#include "CommonHelpers/StartGate.h"
#include "CommonHelpers/ActorRuntime.h"
#include "NetworkUtility/PortUtility.h"
#include "SpeechClient/SpeechClient.h"
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

// What every local speech channel of the application shares.
struct SpeechChannelContext {
  ActorRuntime& runtime;
  // The in-process recognisers' environment (models, reservations, capture).
  std::shared_ptr<const SpeechRecognizerEnvironment> recognizers;
  // Where the helper is and how long it gets to end.
  SpeechClient::Options clientOptions;
  // The helpers' ports; each is handed out once per run of the application.
  PortUtility::PortRange ports{24423, 65535};
  // The microphone and speech-recognition permissions as platform numbers (3 = authorised);
  // none: both granted.
  std::function<std::pair<int, int>()> permissions{};
  // The connected capture devices and whether the audio server answers; a channel whose
  // device is not connected starts nothing and waits for it to be listed. None set: every
  // device counts as connected, with the inputs its channel names.
  std::shared_ptr<ConnectedAudioDevices> devices{};

  // How a channel whose run ended on its own comes back: it tries again after the first
  // delay, doubling up to the longest.
  struct Recovery {
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds longestRetry{30000};
    // A start holds its place at the helper gate until its helper accepts the connection,
    // or at most this long.
    std::chrono::milliseconds helperStartHold{10000};
    // How often a channel short of memory for its helper looks again.
    std::chrono::milliseconds memoryPoll{5000};
    // A helper that finds its port taken by another program is started again at once on the
    // next free port, at most this many times in a row; then the channel stops for want of a port.
    int portTries{10};
  };
  Recovery recovery{};
  // Helpers that may be starting at the same time.
  std::shared_ptr<StartGate> helperStarts = StartGate::create();
  // Whether the machine has memory for one more helper.
  std::shared_ptr<HelperMemoryAdmission> helperMemory = std::make_shared<HelperMemoryAdmission>();
};

}  // namespace quorvel
