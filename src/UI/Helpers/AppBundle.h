#pragma once

#include <QIcon>
#include <QString>

namespace quorvel {

// What the About view and the menus show besides BundleInfo's name, version and build: the
// copyright line and the application icon.
class AppBundle {
 public:
  // The application object's property the shell sets to the copyright line.
  static constexpr const char* kCopyrightProperty = "quorvelCopyright";
  // The image used when the application has no icon of its own.
  static constexpr const char* kLogoResource = ":/Logo";

  // The copyright line, or the warning sign "⚠️" when none is set or it is not text.
  static QString copyright();

  // The application's window icon, or the "Logo" image when it has none.
  static QIcon appIconImage();
};

}  // namespace quorvel
