#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// Requests for windows from code that cannot open them itself (the application delegate).
// The window scenes carry a request out and set it back to none. Main thread only.
class WindowRouter : public QObject {
  Q_OBJECT

 public:
  // The settings tab the settings link asks for.
  static inline const QString kGeneralSettingsTab = QStringLiteral("general");

  using QObject::QObject;

  // Configuration whose main window is wanted.
  const std::optional<QUuid>& requestedWindowID() const { return requestedWindowID_; }
  void setRequestedWindowID(std::optional<QUuid> id);

  // Raw value of the settings tab the settings window should show.
  const std::optional<QString>& requestedSettingsTab() const { return requestedSettingsTab_; }
  void setRequestedSettingsTab(std::optional<QString> tab);

 signals:
  // Only when a value changes.
  void requestedWindowIDChanged();
  void requestedSettingsTabChanged();

 private:
  std::optional<QUuid> requestedWindowID_;
  std::optional<QString> requestedSettingsTab_;
};

}  // namespace quorvel
