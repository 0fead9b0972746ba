#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "CommonHelpers/DetachedThreads.h"
#include "CommonHelpers/StartGate.h"
#include "CommonHelpers/WatchdogClock.h"
#include "Platform/Speech/SpeechAnalyzer.h"
#include "Platform/Speech/SpeechModelCatalog.h"
#include "Platform/Speech/SpeechModelCheck.h"
#include "Platform/SystemCapabilities/SystemCapabilities.h"
#include "SpeechRecognition/LocaleReservationManager.h"
#include "SpeechRecognition/SpeechAudioSource.h"

#include <utility>  // before asio: awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// What the recognisers of one process share: the actor runtime they run on, the
// installed models, the locale reservations, where their audio comes from, the
// system's capabilities, the finalisation limit setting (read at every use), the check
// of the models loaded in process, the bound on model loads running at once and how a
// model is loaded.
struct SpeechRecognizerEnvironment {
  ActorRuntime& runtime;
  SpeechModelCatalog catalog;
  std::shared_ptr<LocaleReservationManager> reservations;
  SpeechAudioSourceFactory audioSources;
  SystemCapabilities system;
  std::function<int()> volatileFinalizeSeconds;
  // Tries each model once before it is loaded in this process (a broken one would end it);
  // without it, no model is loaded here.
  std::shared_ptr<SpeechModelCheck> modelCheck;
  // Runs load their models side by side, a few at a time: one load is a third of a second
  // of one core, and each holds an actor thread while it lasts.
  std::shared_ptr<StartGate> modelLoads = StartGate::create();
  // What the recognisers' watchdogs read the time from.
  WatchdogClock watchdogClock{};
  // Loads under way: each runs on a thread of its own. Quitting cancels them before the
  // channels stop, so that no stop waits for a load (a cancelled one is left to finish alone).
  std::shared_ptr<CallsInFlight> modelLoadsInFlight = std::make_shared<CallsInFlight>();
  // Their threads, counted until each has finished: one that outlives quitting is left running
  // when the process ends, without the exit-time destructors.
  std::shared_ptr<DetachedThreads> modelLoadThreads = std::make_shared<DetachedThreads>();
  // Loads a checked model for one run, beside the run's capture.
  using LoadedModel = tl::expected<std::unique_ptr<SpeechAnalyzer>, SpeechAnalyzerError>;
  using ModelLoader = std::function<LoadedModel(const SpeechModel&, SpeechAnalyzer::Options)>;
  ModelLoader loadModel = &SpeechAnalyzer::create;

  // Every run's load, whichever engine: `loadModel` on a thread of its own, since a load cannot
  // be interrupted. Nothing once the model work is given up; the thread then finishes alone.
  boost::asio::awaitable<std::optional<LoadedModel>> loadForRun(SpeechModel model, SpeechAnalyzer::Options options) const;

  // Before the runs stop at the end of the process: the checks and loads under way are given
  // up, so that no stop waits for one (a load cannot be interrupted, and finishes alone).
  void giveUpModelWork() const;

  // The environment of a program: Debian's models, a model-backed asset inventory,
  // the limit from the user's settings, models checked by the helper program beside this
  // one, and audio from the capture devices unless `audioSources` says otherwise.
  static std::shared_ptr<SpeechRecognizerEnvironment> make(ActorRuntime& runtime,
                                                           SpeechAudioSourceFactory audioSources,
                                                           SystemCapabilities system = SystemCapabilities());
};

}  // namespace quorvel
