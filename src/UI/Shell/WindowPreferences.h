#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// Where a window's preferences are stored. Main windows share "scene-preference.main.<suffix>";
// a secondary transcript window has "scene-preference.transcript.<ITEM UUID|default>.<suffix>".
// The transcript font ("transcriptFont") is one value for every window.
class WindowPreferences {
 public:
  static inline const QString kFloatingWindow = QStringLiteral("floating-window");
  static inline const QString kTranslucentWindow = QStringLiteral("translucent-window");
  static inline const QString kFontSize = QStringLiteral("font-size");
  static inline const QString kKeepCurrent = QStringLiteral("keep-current");
  static inline const QString kShowInspector = QStringLiteral("show-inspector");
  static inline const QString kTranscriptFontKey = QStringLiteral("transcriptFont");

  static constexpr double kDefaultFontSize = 20;
  static constexpr double kMinimumFontSize = 8;
  static constexpr double kMaximumFontSize = 64;

  static WindowPreferences main();
  static WindowPreferences transcript(const std::optional<QUuid>& itemID);

  QString key(const QString& suffix) const { return prefix_ + suffix; }
  const QString& prefix() const { return prefix_; }

  // A stored font size as the windows use it: not finite gives the default; clamped to 8...64.
  static double sanitisedFontSize(double stored);

 private:
  explicit WindowPreferences(QString prefix) : prefix_(std::move(prefix)) {}
  QString prefix_;
};

}  // namespace quorvel
