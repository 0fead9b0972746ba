/*
 * Both lookups take a new snapshot of the process environment per call; a variable set to an empty
 * value yields an empty string, not nothing.
 */
#include "Diagnostics/LaunchEnvironment.h"

#include <QProcessEnvironment>

namespace quorvel::LaunchEnvironment {

std::optional<QString> value(const QString& name) {
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (environment.isEmpty() || !environment.contains(name)) return std::nullopt;
  return environment.value(name);
}

bool contains(const QString& name) {
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  return !environment.isEmpty() && environment.contains(name);
}

}  // namespace quorvel::LaunchEnvironment
