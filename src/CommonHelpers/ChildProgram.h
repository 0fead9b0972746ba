#pragma once

#include <tl/expected.hpp>

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Another program run as a child process. It is started with posix_spawn, so the child
// never runs this (multithreaded) program's code between fork and exec: its standard input
// is /dev/null, its output and errors go where the caller says (or /dev/null), it inherits
// no other descriptor and starts with default signal handling and nothing blocked.
class ChildProgram {
 public:
  struct Streams {
    int output = -1;  // -1: /dev/null
    int errors = -1;
  };
  struct Ending {
    bool signaled = false;
    int code = 0;  // exit status, or the signal number
    bool succeeded() const { return !signaled && code == 0; }
  };

  // The child's pid, or the errno value why it could not be started.
  // `environment`: "NAME=value" entries set in the child's environment on top of this process's.
  static tl::expected<pid_t, int> spawn(const std::string& path, const std::vector<std::string>& arguments,
                                        Streams streams, const std::vector<std::string>& environment = {});
  static tl::expected<pid_t, int> spawn(const std::string& path, const std::vector<std::string>& arguments) {
    return spawn(path, arguments, Streams{});
  }

  // Waits at most `bound` for the child to end and reaps it; a child that runs longer, or
  // that is still running when `stop` (a descriptor, -1 for none) becomes readable, is killed
  // and reaped, and nothing is returned.
  static std::optional<Ending> waitBounded(pid_t pid, std::chrono::milliseconds bound, int stop = -1);
};

}  // namespace quorvel
