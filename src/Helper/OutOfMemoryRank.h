#pragma once

namespace quorvel {

// Where this process stands when the kernel must end one for lack of memory.
class OutOfMemoryRank {
 public:
  // First of all: a helper can be started again, or waits for memory, while the program that
  // holds what the user has keeps running. False when the kernel refused it.
  static bool endThisFirst();
};

}  // namespace quorvel
