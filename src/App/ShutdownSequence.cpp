/*
 * Keeps one list of quit actions per step and runs the lists in order, logging a step's name even
 * when it has no actions.
 */
#include "App/ShutdownSequence.h"

#include "Logging/Logging.h"

namespace quorvel {

ShutdownSequence::ShutdownSequence(QObject* parent) : QObject(parent), log_(Logging::logger("App")) {}

ShutdownSequence::~ShutdownSequence() = default;

const char* ShutdownSequence::nameOf(Step step) {
  switch (step) {
    case Step::stopInputs: return "stopping the outside inputs";
    case Step::stopChannels: return "stopping the channels";
    case Step::cancelCalls: return "cancelling the calls and lookups in flight";
    case Step::save: return "saving";
    case Step::destroyWindows: return "closing the windows";
    case Step::stopRuntimes: return "stopping the runtimes";
  }
  return "";
}

// The enumerator's value is the index, so the enumerators must run from zero without gaps and
// kStepCount must match them. An action added during the run is still called if its step lies
// ahead, but not if that step is current or past.
void ShutdownSequence::add(Step step, std::function<void()> action) {
  steps_[static_cast<std::size_t>(step)].push_back(std::move(action));
}

void ShutdownSequence::run() {
  if (ran_) return;
  ran_ = true;
  for (std::size_t index = 0; index < kStepCount; ++index) {
    log_->info("Quitting: {}", nameOf(static_cast<Step>(index)));
    // Taken out first: an action that quits again finds nothing left to run.
    const auto actions = std::move(steps_[index]);
    for (const auto& action : actions) action();
  }
  log_->info("Quitting: done");
}

}  // namespace quorvel

#include "moc_ShutdownSequence.cpp"
