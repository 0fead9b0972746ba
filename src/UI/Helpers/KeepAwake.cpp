/*
 * Asks for a sleep inhibition over D-Bus, trying login1 only when the screen saver service fails.
 * setEnabled records the wish in wanted_; the answer comes later in a callback, which either ends
 * in becomeActive or gives up, and both check the wish again. So wanted_ and state_ can disagree
 * while a request is under way, and no second request starts until that one has ended. What is
 * held is a cookie or a file descriptor, and release gives back either.
 */
#include "UI/Helpers/KeepAwake.h"

#include "Logging/Logging.h"
#include "UI/Helpers/IdleTimerManager.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quorvel {

namespace {

const QString kReason = QStringLiteral("Preventing sleep while transcribing");

}  // namespace

KeepAwake::KeepAwake(QObject* parent)
    : KeepAwake(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), parent) {}

KeepAwake::KeepAwake(QDBusConnection sessionBus, QDBusConnection systemBus, QObject* parent)
    : QObject(parent),
      session_(std::move(sessionBus)),
      system_(std::move(systemBus)),
      log_(Logging::logger("Keep Awake")) {}

// Calls release directly and leaves state_ alone, so no stateChanged is emitted during
// destruction.
KeepAwake::~KeepAwake() {
  wanted_ = false;
  release();
}

void KeepAwake::setEnabled(bool enabled) {
  if (enabled == wanted_) return;
  wanted_ = enabled;
  if (enabled) {
    // A request still in flight finishes into the wanted state on its own.
    if (state_ == State::requesting || state_ == State::active) return;
    // Set before asking: with neither bus connected, the request gives up before it returns, and
    // its result must be the last state set. After a failure, only switching off and on again
    // makes a new attempt.
    setState(State::requesting);
    requestScreenSaver();
  } else {
    // There is no cookie or descriptor to give back yet; becomeActive releases it when the answer
    // comes. Switching on, off and on before the answer thus sends one request and ends active.
    if (state_ == State::requesting) return;
    release();
    setState(State::off);
  }
}

void KeepAwake::requestScreenSaver() {
  if (!session_.isConnected()) {
    requestLogin1(QStringLiteral("no session bus"));
    return;
  }
  auto message = QDBusMessage::createMethodCall(QLatin1String(kScreenSaverService),
                                                QLatin1String(kScreenSaverPath),
                                                QLatin1String(kScreenSaverService), QStringLiteral("Inhibit"));
  message << applicationName() << kReason;
  auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(message), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
      // An error from the first service is not final: the state stays requesting while login1 is
      // tried, and the message is kept for the log.
      requestLogin1(reply.error().message());
      return;
    }
    cookie_ = reply.value();
    becomeActive(Mechanism::screenSaver);
  });
}

void KeepAwake::requestLogin1(const QString& screenSaverError) {
  // Captures by value because the reply callback below keeps a copy after this function has
  // returned.
  const auto giveUp = [this, screenSaverError](const QString& login1Error) {
    log_->warn("Keeping the computer awake is unavailable: {} ({}); {} ({})", kScreenSaverService,
               screenSaverError.toStdString(), kLogin1Service, login1Error.toStdString());
    // If the wish was withdrawn meanwhile, the failure no longer matters and the state is simply
    // off.
    setState(wanted_ ? State::unavailable : State::off);
  };
  if (!system_.isConnected()) {
    giveUp(QStringLiteral("no system bus"));
    return;
  }
  auto message = QDBusMessage::createMethodCall(QLatin1String(kLogin1Service), QLatin1String(kLogin1Path),
                                                QLatin1String(kLogin1Interface), QStringLiteral("Inhibit"));
  message << QStringLiteral("idle:sleep") << applicationName() << kReason << QStringLiteral("block");
  auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(message), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, giveUp](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    // The descriptor is the inhibition itself, so a reply without a usable one counts as a
    // failure.
    if (reply.isError() || !reply.value().isValid()) {
      giveUp(reply.isError() ? reply.error().message() : QStringLiteral("no file descriptor in the reply"));
      return;
    }
    inhibitFd_ = reply.value();
    becomeActive(Mechanism::login1);
  });
}

void KeepAwake::becomeActive(Mechanism mechanism) {
  mechanism_ = mechanism;
  if (!wanted_) {
    // Switched off while the request was under way.
    release();
    setState(State::off);
    return;
  }
  log_->info("Keeping the computer awake through {}",
             mechanism == Mechanism::screenSaver ? kScreenSaverService : kLogin1Service);
  setState(State::active);
}

void KeepAwake::release() {
  // Tests whether a cookie is present, not its value, so a cookie of 0 is released too.
  if (cookie_) {
    auto message = QDBusMessage::createMethodCall(QLatin1String(kScreenSaverService),
                                                  QLatin1String(kScreenSaverPath),
                                                  QLatin1String(kScreenSaverService), QStringLiteral("UnInhibit"));
    message << *cookie_;
    // No answer is awaited: the service drops our inhibitions anyway when we leave the bus.
    session_.send(message);
    cookie_.reset();
  }
  // Closing our copy of the descriptor ends a login1 inhibition.
  inhibitFd_ = QDBusUnixFileDescriptor();
  mechanism_ = Mechanism::none;
}

void KeepAwake::setState(State state) {
  if (state == state_) return;
  // Stored before the signal, so a slot that calls state() sees the new value.
  state_ = state;
  emit stateChanged(state);
}

QString KeepAwake::applicationName() const {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Quorvel") : name;
}

void bindKeepAwake(IdleTimerManager& manager, KeepAwake& keepAwake) {
  QObject::connect(&manager, &IdleTimerManager::preventDeviceSleepChanged, &keepAwake, &KeepAwake::setEnabled);
  // The signal reports changes only; the value loaded earlier has to be passed on here.
  keepAwake.setEnabled(manager.preventDeviceSleep());
}

}  // namespace quorvel

#include "moc_KeepAwake.cpp"
