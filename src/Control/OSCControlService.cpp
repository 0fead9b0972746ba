/*
 * Sits between the OSC helper, the built-in commands, the automation triggers and the activity
 * log. Messages come in through the handler installed in the constructor and pass through route;
 * settings go out through updateDestinations and applyServerConfiguration. An application finishes
 * later, when the helper calls back: finishApplication then stores the status, writes the log
 * line, emits the signal and runs the callbacks that whenServerApplied queued. The counter
 * applied_ ties each outcome to its application, so one overtaken by a newer application is
 * ignored.
 */
#include "Control/OSCControlService.h"

#include "Control/ActivityLog.h"
#include "Control/NativeOSCCommandHandler.h"
#include "Logging/Logging.h"

#include <set>

namespace quorvel {
namespace {

const auto& controlServiceLogger() {
  static const auto instance = Logging::logger("Data Controller");
  return instance;
}

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

}  // namespace

OSCControlService::OSCControlService(std::shared_ptr<OSCHelper> helper, ActivityLog* activityLog,
                                     NativeOSCCommandHandler* commands, QObject* parent)
    : QObject(parent), helper_(std::move(helper)), activityLog_(activityLog), commands_(commands) {
  if (commands_) commands_->setActivityLog(activityLog);
  // The helper is shared and may outlive this object, so `this` goes along as the context: the
  // helper drops a delivery whose context has been destroyed.
  helper_->setMessageHandler(this, [this](const OSCHelper::ReceivedMessage& received) { route(received); });
}

void OSCControlService::route(const OSCHelper::ReceivedMessage& received) {
  if (received.fromThisProgram) {
    // A destination pointing at our own server: what it carries triggers no automation, which
    // the activity log says once per sending port rather than for every message. The
    // built-in commands still run, as an automation's doing: the text they send and the
    // automations they run fall under the automations' chain pause, so they cannot loop.
    if (activityLog_ && ownSenders_.insert(received.senderPort).second)
      activityLog_->append(ActivityLogEntry::Category::system, ActivityLogEntry::Direction::internal,
                           QStringLiteral("Automations ignore OSC messages this program sent to itself (%1 from port %2)")
                               .arg(received.message.addressPattern)
                               .arg(received.senderPort));
    if (commands_)
      commands_->handle(received.message.addressPattern, received.message.arguments, received.senderHost,
                        received.senderPort, OSCCommandOrigin::thisProgram, received.replyHold);
    return;
  }
  if (activityLog_)
    activityLog_->append(ActivityLogEntry::Category::osc, ActivityLogEntry::Direction::receive,
                         received.message.description());
  if (commands_)
    commands_->handle(received.message.addressPattern, received.message.arguments, received.senderHost,
                      received.senderPort, OSCCommandOrigin::outside, received.replyHold);
  if (triggers_) triggers_(received);
}

void OSCControlService::updateDestinations(const QList<OSCDestination>& destinations) {
  // destinations_ is empty until the first call, and an empty optional differs from any list, so
  // the first list is logged here as a change too.
  if (destinations_ != destinations) controlServiceLogger()->debug("OSC destinations changed");
  if (destinations_ && activityLog_) {
    std::set<QUuid> oldIds, newIds;
    for (const auto& d : *destinations_) oldIds.insert(d.id);
    for (const auto& d : destinations) newIds.insert(d.id);
    // One set serves both loops, as added ids are never in the old list and removed ids always
    // are. It keeps a repeated id from being recorded twice: old A, B and new B, C, C give one
    // line for adding C and one for removing A. An edited destination keeps its id and records
    // nothing.
    std::set<QUuid> seen;
    for (const auto& d : destinations) {
      if (oldIds.count(d.id) || !seen.insert(d.id).second) continue;
      activityLog_->append(ActivityLogEntry::Category::system, ActivityLogEntry::Direction::internal,
                           QStringLiteral("Added OSC destination ") + quoted(d.name));
    }
    for (const auto& d : *destinations_) {
      if (newIds.count(d.id) || !seen.insert(d.id).second) continue;
      activityLog_->append(ActivityLogEntry::Category::system, ActivityLogEntry::Direction::internal,
                           QStringLiteral("Removed OSC destination ") + quoted(d.name));
    }
  }
  destinations_ = destinations;
  helper_->updateDestinations(destinations);
}

void OSCControlService::applyServerConfiguration(const OSCServerConfiguration& configuration) {
  // The helper may call back after this object is gone, hence a guarded pointer in the callbacks
  // instead of `this`.
  QPointer<OSCControlService> self(this);
  // If a stop is application 4 and a start follows as 5, the stop's outcome finds applied_ at 5
  // and is dropped; whoever waits stays queued until 5 reports.
  const auto application = ++applied_;
  // Unchanged settings keep the last known status visible while the helper retries; only
  // isStarting is set.
  if (configuration_ != configuration) {
    controlServiceLogger()->debug("OSC server configuration changed");
    // What the earlier settings opened is being closed.
    status_ = OSCServerStatus{};
    status_.udp.isEnabled = configuration.isEnabled && configuration.enableUDP;
    status_.tcp.isEnabled = configuration.isEnabled && configuration.enableTCP;
  }
  configuration_ = configuration;
  status_.isStarting = true;
  if (!configuration.isEnabled) {
    helper_->stopServer([self, application] {
      if (self && application == self->applied_)
        self->finishApplication(OSCServerStatus{}, QStringLiteral("OSC server stopped"));
    });
    return;
  }
  helper_->applyServer(configuration, [self, application](OSCServerStatus status) {
    if (!self || application != self->applied_) return;
    QString summary;
    if (!status.isListening()) {
      // UDP's error comes first because the helper does not try TCP once an enabled UDP half has
      // failed.
      const QString error = !status.udp.error.isEmpty() ? status.udp.error : status.tcp.error;
      controlServiceLogger()->error("Failed to start OSC server: {}", error.toStdString());
      summary = QStringLiteral("OSC server failed to start: ") + error;
    } else if (!status.isComplete()) {
      const bool udpUp = status.udp.isListening;
      const auto& down = udpUp ? status.tcp : status.udp;
      summary = QStringLiteral("OSC server started on port %1 over %2 only; %3 could not start: %4")
                    .arg(status.port)
                    .arg(udpUp ? QStringLiteral("UDP") : QStringLiteral("TCP"))
                    .arg(udpUp ? QStringLiteral("TCP") : QStringLiteral("UDP"))
                    .arg(down.error.isEmpty() ? QStringLiteral("not tried") : down.error);
    } else {
      const QString halves = status.udp.isListening && status.tcp.isListening ? QStringLiteral("UDP and TCP")
                             : status.udp.isListening                         ? QStringLiteral("UDP")
                                                                              : QStringLiteral("TCP");
      summary = QStringLiteral("OSC server started on port %1 (%2)").arg(status.port).arg(halves);
    }
    self->finishApplication(status, summary);
  });
}

void OSCControlService::finishApplication(const OSCServerStatus& status, const QString& summary) {
  status_ = status;
  // Cleared before anybody is told, so a listener that calls whenServerApplied from the signal is
  // answered at once instead of being queued.
  status_.isStarting = false;
  if (activityLog_)
    activityLog_->append(ActivityLogEntry::Category::system, ActivityLogEntry::Direction::internal, summary);
  emit serverConfigurationApplied();
  // The list is emptied before the first callback runs, so a callback that starts another
  // application and waits for it adds to the fresh list, not to the one being walked.
  for (auto& [context, done] : std::exchange(waiting_, {}))
    if (context) done();
}

// Runs `done` inside this call when no application is under way. The context matters only for a
// queued callback, which is skipped if its context is null or destroyed by then.
void OSCControlService::whenServerApplied(QObject* context, std::function<void()> done) {
  if (!status_.isStarting) {
    done();
    return;
  }
  waiting_.emplace_back(context, std::move(done));
}

}  // namespace quorvel

#include "moc_OSCControlService.cpp"
