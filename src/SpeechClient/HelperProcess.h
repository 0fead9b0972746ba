#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "SpeechClient/SpeechClientError.h"

#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <utility>  // before asio: awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>

#include <spdlog/logger.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// One child process with its standard output and error logged line by line: entries of
// the child's own log at their own level, other output at info, other errors at error level. Its end is noticed at once (pidfd)
// and it is always reaped: by the exit watch, by terminate(), or, at the
// latest, when this object goes (SIGTERM, then SIGKILL after the stop bound).
class HelperProcess {
 public:
  using Clock = std::chrono::steady_clock;

  struct Exit {
    bool signaled = false;
    int code = 0;  // exit status, or the signal number
    // "exit status 0", "signal 9"
    QString description() const;
  };

  // Starts `executable` with `arguments` and the current environment with `environment`
  // ("NAME=value") added. `onExit` runs
  // once, on `strand`, when the process has ended and been reaped.
  static tl::expected<std::unique_ptr<HelperProcess>, SpeechClientError> launch(
      ActorRuntime::Strand strand, const QString& executable, const QStringList& arguments,
      std::shared_ptr<spdlog::logger> outputLog, std::function<void(Exit)> onExit,
      std::chrono::milliseconds stopBound = std::chrono::seconds(2), const std::vector<std::string>& environment = {});

  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  pid_t pid() const;
  // How it ended, once reaped. Any thread.
  std::optional<Exit> exit() const;

  // Asks it to end (SIGTERM); kills it (SIGKILL) when it still runs at `killAt`; returns
  // once it is reaped. Runs on the launch strand.
  boost::asio::awaitable<void> terminate(Clock::time_point killAt);

  // The same, blocking the calling thread.
  void terminateBlocking(Clock::time_point killAt);

  // Ends it at once (SIGKILL): for a helper that stopped answering, which would not act on
  // SIGTERM either. Its end is reported as any other. Any thread.
  void kill();

 private:
  struct Child;
  HelperProcess(ActorRuntime::Strand strand, std::shared_ptr<Child> child, std::chrono::milliseconds stopBound);

  ActorRuntime::Strand strand_;
  std::shared_ptr<Child> child_;
  std::chrono::milliseconds stopBound_;
};

}  // namespace quorvel
