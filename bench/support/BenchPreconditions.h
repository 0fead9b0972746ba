#pragma once
// What a bench that drives the built program on the test sound server checks before it starts:
// a bench reports and ends cleanly rather than failing when its services or programs are missing.
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace quorvel::bench {

inline bool testSoundServerRunning() {
  if (!qEnvironmentVariableIsEmpty("PULSE_SERVER")) return true;
  std::printf("PULSE_SERVER is not set: start the test services first\n");
  return false;
}

inline bool programBuilt(const QString& path) {
  if (QFile::exists(path)) return true;
  std::printf("%s is not built\n", qPrintable(path));
  return false;
}

}  // namespace quorvel::bench
