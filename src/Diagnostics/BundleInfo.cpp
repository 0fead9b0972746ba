/*
 * Reads the application's name, version and build number afresh on each main() call. The fields
 * keep absence visible; only the accessors put the warning sign in its place.
 */
#include "Diagnostics/BundleInfo.h"

#include <QCoreApplication>
#include <QVariant>

namespace quorvel {

namespace {

std::optional<QString> present(const QString& value) {
  return value.isEmpty() ? std::nullopt : std::optional(value);
}

QString orWarningSign(const std::optional<QString>& value) {
  return value.value_or(QStringLiteral("\u26A0\uFE0F"));
}

}  // namespace

BundleInfo BundleInfo::main() {
  BundleInfo info;
  info.name = present(QCoreApplication::applicationName());
  info.version = present(QCoreApplication::applicationVersion());
  if (auto* app = QCoreApplication::instance()) {
    const QVariant build = app->property(kBuildNumberProperty);
    // Only a QString counts: a build number stored as the integer 42 is treated as absent, as is a
    // property never set.
    if (build.typeId() == QMetaType::QString) info.buildNumber = present(build.toString());
  }
  return info;
}

QString BundleInfo::appName() const { return orWarningSign(name); }
QString BundleInfo::appVersion() const { return orWarningSign(version); }
QString BundleInfo::appBuildNumber() const { return orWarningSign(buildNumber); }

}  // namespace quorvel
