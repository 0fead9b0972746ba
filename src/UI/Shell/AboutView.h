#pragma once

#include "Diagnostics/BundleInfo.h"

#include <QWidget>

namespace quorvel {

// The About window's content: icon, name, "Version x (y)", copyright and the links to the
// licence agreement and the privacy policy; 300 × 390 points. Values come from the running
// application; a missing one shows the warning sign.
class AboutView : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kEulaAddress = QStringLiteral("https://quorvel.com/eula");
  static inline const QString kPrivacyAddress = QStringLiteral("https://quorvel.com/privacy");

  explicit AboutView(QWidget* parent = nullptr);
  AboutView(const BundleInfo& bundle, const QString& copyright, QWidget* parent = nullptr);

  static QString versionLine(const BundleInfo& bundle);
};

}  // namespace quorvel
