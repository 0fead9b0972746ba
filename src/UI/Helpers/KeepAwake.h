#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <spdlog/logger.h>

#include <memory>
#include <optional>

namespace quorvel {

class IdleTimerManager;

// Keeps the computer and its display awake while enabled, through the desktop's inhibit
// interface: org.freedesktop.ScreenSaver on the session bus, else org.freedesktop.login1
// ("idle:sleep") on the system bus. Where neither answers, it logs that keeping awake is
// unavailable and carries on. Calls never block the main thread.
class KeepAwake : public QObject {
  Q_OBJECT

 public:
  enum class State { off, requesting, active, unavailable };
  enum class Mechanism { none, screenSaver, login1 };

  static constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
  static constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
  static constexpr const char* kLogin1Service = "org.freedesktop.login1";
  static constexpr const char* kLogin1Path = "/org/freedesktop/login1";
  static constexpr const char* kLogin1Interface = "org.freedesktop.login1.Manager";

  explicit KeepAwake(QObject* parent = nullptr);
  // Tests hand in their own connections.
  KeepAwake(QDBusConnection sessionBus, QDBusConnection systemBus, QObject* parent = nullptr);
  // Releases an inhibition still held.
  ~KeepAwake() override;

  void setEnabled(bool enabled);
  bool isEnabled() const { return wanted_; }

  State state() const { return state_; }
  Mechanism mechanism() const { return mechanism_; }

 signals:
  void stateChanged(quorvel::KeepAwake::State state);

 private:
  void requestScreenSaver();
  void requestLogin1(const QString& screenSaverError);
  void becomeActive(Mechanism mechanism);
  void release();
  void setState(State state);
  QString applicationName() const;

  QDBusConnection session_;
  QDBusConnection system_;
  std::shared_ptr<spdlog::logger> log_;
  bool wanted_ = false;
  State state_ = State::off;
  Mechanism mechanism_ = Mechanism::none;
  std::optional<uint> cookie_;
  QDBusUnixFileDescriptor inhibitFd_;
};

// Makes `keepAwake` follow the manager's flag, now and on every change.
void bindKeepAwake(IdleTimerManager& manager, KeepAwake& keepAwake);

}  // namespace quorvel
