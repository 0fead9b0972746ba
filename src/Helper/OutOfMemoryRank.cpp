#include "Helper/OutOfMemoryRank.h"

#include <fcntl.h>
#include <unistd.h>

namespace quorvel {

bool OutOfMemoryRank::endThisFirst() {
  // The highest adjustment; raising one's own needs no privilege.
  static constexpr char kFirst[] = "1000";
  const int file = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
  if (file < 0) return false;
  const bool written = ::write(file, kFirst, sizeof kFirst - 1) == static_cast<ssize_t>(sizeof kFirst - 1);
  ::close(file);
  return written;
}

}  // namespace quorvel
