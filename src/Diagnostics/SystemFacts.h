#pragma once

#include <QString>

namespace quorvel {

// The machine facts of the system information block.
struct SystemFacts {
  static constexpr const char* kModelFile = "/sys/devices/virtual/dmi/id/product_name";

  QString model;          // empty when the machine reports none
  long processorCount = 0;
  qint64 memoryMiB = 0;   // whole mebibytes, rounded down
  QString osVersion;

  static SystemFacts current();

  // The model text in `path`: the bytes before the first zero byte (or a trailing line feed),
  // "Unknown" when they are not UTF-8, empty when the file is absent or empty.
  static QString modelIdentifier(const QString& path = QString::fromLatin1(kModelFile));
};

}  // namespace quorvel
