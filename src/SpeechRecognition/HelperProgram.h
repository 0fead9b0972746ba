#pragma once

#include <QString>

namespace quorvel {

// The helper program "Quorvel Helper (Input Processing)": it recognises speech for the
// channels that run in helper processes, and checks models before this process loads them.
struct HelperProgram {
  static constexpr const char* kName = "Quorvel Helper (Input Processing)";
  // How a helper ends when another program holds the port it was given: the application then
  // starts another on a different port (EX_TEMPFAIL: try again).
  static constexpr int kPortTakenStatus = 75;
  // Where a program finds it: beside its own executable.
  static QString besideThisProgram();
};

}  // namespace quorvel
