#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// The application's name, version and build number. The application sets them at start-up:
// QCoreApplication's application name and version, and the build number as the application
// object's property kBuildNumberProperty.
struct BundleInfo {
  static constexpr const char* kBuildNumberProperty = "quorvelBuildNumber";

  std::optional<QString> name;
  std::optional<QString> version;
  std::optional<QString> buildNumber;

  // What the running application set; an empty value counts as absent.
  static BundleInfo main();

  // Each value, or the warning sign "⚠️" when absent.
  QString appName() const;
  QString appVersion() const;
  QString appBuildNumber() const;
};

}  // namespace quorvel
