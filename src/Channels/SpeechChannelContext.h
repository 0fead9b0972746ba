#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "NetworkUtility/PortUtility.h"
#include "SpeechClient/SpeechClient.h"
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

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
};

}  // namespace quorvel
