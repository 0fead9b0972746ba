/*
 * Starts a program with posix_spawn and waits for its end under a time limit. spawn prepares
 * descriptors, signals, arguments and environment in the parent and reaps nothing, so its pid goes
 * on to waitBounded. That method tries to reap, then sleeps until the child ends, the time runs
 * out or the stop descriptor is readable, and tries again. It kills the child only when that last
 * try finds it still running.
 */
#include "CommonHelpers/ChildProgram.h"

#include <algorithm>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace quorvel {

namespace {

struct SpawnResources {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnResources() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnResources() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnResources(const SpawnResources&) = delete;
  SpawnResources& operator=(const SpawnResources&) = delete;
};

void redirect(posix_spawn_file_actions_t& actions, int from, int to) {
  if (from < 0) {
    posix_spawn_file_actions_addopen(&actions, to, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, from, to);
  }
}

ChildProgram::Ending endingOf(int status) {
  return WIFSIGNALED(status) ? ChildProgram::Ending{true, WTERMSIG(status)}
                             : ChildProgram::Ending{false, WEXITSTATUS(status)};
}

// Reaps `pid` if it has ended; true once it is reaped (by this call or by someone else).
bool tryReap(pid_t pid, bool block, int& status) {
  pid_t result;
  do {
    result = ::waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  // Code 255 without a signal makes succeeded() false, so an unknown ending does not count as
  // success.
  if (result < 0) status = W_EXITCODE(255, 0);  // reaped elsewhere: its ending is unknown
  // Zero comes back only with WNOHANG, while the child still runs.
  return result != 0;
}

}  // namespace

tl::expected<pid_t, int> ChildProgram::spawn(const std::string& path, const std::vector<std::string>& arguments,
                                             Streams streams, const std::vector<std::string>& environment) {
  SpawnResources spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  redirect(spawn.actions, streams.output, 1);
  redirect(spawn.actions, streams.errors, 2);
  // File actions run in the order added, so this close comes last: the redirects above may copy
  // from descriptors numbered 3 or higher.
  posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
  // The child starts with default signal handling whatever this process ignores or blocks.
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&spawn.attributes, &empty);
  posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
  // Without these flags posix_spawn ignores the signal mask and the default set given above.
  posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // posix_spawn takes char* const[] for C's sake but never writes through them, so the
  // caller's strings are passed as they are.
  const auto chars = [](const std::string& s) { return const_cast<char*>(s.c_str()); };
  // By convention the first argument is the program itself: path /bin/ls with argument -l gives
  // /bin/ls, -l, null.
  std::vector<char*> argv{chars(path)};
  for (const auto& argument : arguments) argv.push_back(chars(argument));
  argv.push_back(nullptr);

  // Built before the spawn: the child must not run this process's code to set it.
  std::vector<char*> envp;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    // The name keeps its equals sign, so an own entry LANGUAGE=de does not displace an inherited
    // LANG=C.
    const auto name = text.substr(0, text.find('=') + 1);
    const bool replaced = std::any_of(environment.begin(), environment.end(),
                                      [&](const std::string& own) { return own.starts_with(name); });
    if (!replaced) envp.push_back(*entry);
  }
  for (const auto& entry : environment) envp.push_back(chars(entry));
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &spawn.actions, &spawn.attributes, argv.data(), envp.data());
  if (spawned != 0) return tl::unexpected(spawned);
  return pid;
}

std::optional<ChildProgram::Ending> ChildProgram::waitBounded(pid_t pid, std::chrono::milliseconds bound, int stop) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // The pidfd turns readable when the child ends, so poll wakes at once. Where the call fails it
  // is negative, and the loop checks at least every 10 ms instead.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  bool stopped = false;
  while (!tryReap(pid, false, status)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The loop condition has just tried to reap, so a child that ended along with the stop or the
    // deadline still reports its own ending.
    if (left.count() <= 0 || stopped) {
      ::kill(pid, SIGKILL);
      // Blocks until the killed child is collected, so that no zombie stays behind.
      tryReap(pid, true, status);
      if (pidfd >= 0) ::close(pidfd);
      return std::nullopt;
    }
    if (pidfd >= 0) {
      pollfd watched[2] = {{pidfd, POLLIN, 0}, {stop, POLLIN, 0}};
      ::poll(watched, stop >= 0 ? 2 : 1, static_cast<int>(left.count()));
      stopped = stop >= 0 && (watched[1].revents & POLLIN) != 0;
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
      pollfd asked{stop, POLLIN, 0};
      stopped = stop >= 0 && ::poll(&asked, 1, 0) > 0;
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return endingOf(status);
}

}  // namespace quorvel
