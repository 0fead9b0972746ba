#pragma once

#include <QObject>
#include <QSettings>

namespace quorvel {

// Holds and stores the "preventDeviceSleep" preference. Keeping the machine awake is
// KeepAwake's job; `bindKeepAwake` connects the two.
class IdleTimerManager : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kSettingsKey = "preventDeviceSleep";

  explicit IdleTimerManager(QSettings& settings, QObject* parent = nullptr);

  bool preventDeviceSleep() const { return preventDeviceSleep_; }
  // Stores only when the value changes.
  void setPreventDeviceSleep(bool prevent);

 signals:
  void preventDeviceSleepChanged(bool prevent);

 private:
  QSettings& settings_;
  bool preventDeviceSleep_ = false;
};

}  // namespace quorvel
