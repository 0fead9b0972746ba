#pragma once

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace spdlog {
class logger;
}

namespace quorvel {

// Quitting, in one place: the steps run in the order of `Step`, whoever filled them in and in
// whatever order, each once and logged once. What runs later may rely on what ran before: no
// new work comes in once the inputs stop, the channels end as stopped before their calls are
// cancelled, what was saved no window can change, and the runtimes stop with nothing left on
// them.
class ShutdownSequence : public QObject {
  Q_OBJECT

 public:
  enum class Step {
    stopInputs,      // OSC, MIDI, the local API, the automations
    stopChannels,    // network and speech channels, so that their streams end as stopped
    cancelCalls,     // the one-shot calls and lookups in flight, cancelled and awaited
    save,
    destroyWindows,
    stopRuntimes,    // the actor runtimes, the audio one included
  };
  static constexpr std::size_t kStepCount = 6;

  explicit ShutdownSequence(QObject* parent = nullptr);
  ~ShutdownSequence() override;

  static const char* nameOf(Step step);

  // Actions of one step run in the order they were added.
  void add(Step step, std::function<void()> action);
  // Runs every step once; later calls do nothing. Connect it to the application's
  // aboutToQuit once.
  void run();
  bool hasRun() const { return ran_; }

 private:
  std::array<std::vector<std::function<void()>>, kStepCount> steps_;
  std::shared_ptr<spdlog::logger> log_;
  bool ran_ = false;
};

}  // namespace quorvel
