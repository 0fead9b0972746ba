#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <variant>

namespace quorvel {

// The helper's command line: all three options are required.
struct HelperOptions {
  std::int64_t port = 0;
  pid_t parent = 0;
  std::string speechEngine;
};

// The options, or the exit status when the process must end here (a usage
// error reported on stderr, or the help printed on stdout).
struct HelperExit {
  int status = 0;
};

std::variant<HelperOptions, HelperExit> parseHelperCommandLine(int argc, const char* const* argv);

}  // namespace quorvel
