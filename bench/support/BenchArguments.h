#pragma once
// The "--name=value" options of a bench's command line, and the load line every bench that
// drives the built program prints first: what an option does not set keeps its default.
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace quorvel::bench {

// Sets `seconds` from `arg` when it is "<option>S", to at least `least` seconds.
inline void readSeconds(const QString& arg, const QString& option, int least, std::chrono::seconds& seconds) {
  if (arg.startsWith(option)) seconds = std::chrono::seconds(std::max(least, arg.mid(option.size()).toInt()));
}

// Sets `values` from `arg` when it is "<option>A,B,...".
inline void readList(const QString& arg, const QString& option, std::vector<int>& values) {
  if (!arg.startsWith(option)) return;
  values.clear();
  for (const auto& part : arg.mid(option.size()).split(u',')) values.push_back(part.toInt());
}

// The machine is shared: its load when the bench starts says how far to trust the figures.
inline void printLoadAverage() {
  double load[3];
  if (getloadavg(load, 3) == 3) std::printf("load average at the start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

}  // namespace quorvel::bench
