#pragma once

#include "UI/Helpers/Appearance.h"

#include <QObject>
#include <QPalette>
#include <QSettings>

#include <functional>
#include <optional>

namespace quorvel {

// Holds the application-wide appearance, stores it under "appearance" and applies it as the
// application palette, again at each change of the platform's palette while it is `system`. Main thread only; the application owns one for the whole process.
class AppearanceManager : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kSettingsKey = "appearance";

  using Applier = std::function<void(Appearance)>;

  // Loads the stored appearance and applies it at once (before any window opens). `apply`
  // defaults to `applyToApplication`; tests pass a recorder.
  explicit AppearanceManager(QSettings& settings, Applier apply = {}, QObject* parent = nullptr);

  Appearance appearance() const { return appearance_; }
  // Stores and applies only when the value changes.
  void setAppearance(Appearance appearance);

  // light for 2, dark for 1, system for anything else (missing, other numbers, non-integers).
  static Appearance storedAppearance(const QSettings& settings);

  // The palette forced for `appearance`, or none for `system` (the platform's own palette).
  static std::optional<QPalette> paletteFor(Appearance appearance);

  // Sets the application palette: the platform's for `system`, a fixed dark or light one
  // otherwise; check box and radio button edges legible on either (ControlEdgeStyle). Every
  // appearance takes its placeholder, secondary and link colours from StatusColors.
  static void applyToApplication(Appearance appearance);
  // Takes the placeholder and link roles of the platform's palette from StatusColors, for the
  // light or dark variant its window colour asks for. Sets nothing when they are already so.
  static void followPlatform();

 protected:
  // While `system` is shown, follows each change of the platform's palette.
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void appearanceChanged(quorvel::Appearance appearance);

 private:
  QSettings& settings_;
  Applier apply_;
  Appearance appearance_ = Appearance::system;
};

}  // namespace quorvel
