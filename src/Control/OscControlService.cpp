/*
 * Connects the OSC helper to the rest of the program. Messages come in through route(), which
 * drops those this program sent to itself and passes the others to the activity log, the built-in
 * commands and then the trigger callback. Destination lists and server settings go the other way,
 * to the helper, with changes and outcomes written to the activity log. The helper must exist,
 * while the log, the command handler and the trigger callback are each tested before use.
 */
#include "Control/OscControlService.h"

#include "Control/ActivityLog.h"
#include "Control/NativeOSCCommandHandler.h"
#include "Diagnostics/Logging.h"

#include <set>

namespace quorvel {
namespace {

const auto& controlServiceLogger() {
  static const auto instance = Logging::logger("Data Controller");
  return instance;
}

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

}  // namespace

OscControlService::OscControlService(std::shared_ptr<OSCHelper> helper, ActivityLog* activityLog,
                                     NativeOSCCommandHandler* commands, QObject* parent)
    : QObject(parent), helper_(std::move(helper)), activityLog_(activityLog), commands_(commands) {
  if (commands_) commands_->setActivityLog(activityLog);
  helper_->setMessageHandler(this, [this](const OSCHelper::ReceivedMessage& received) { route(received); });
}

void OscControlService::route(const OSCHelper::ReceivedMessage& received) {
  if (received.fromThisProgram) {
    // A destination pointing at our own server: whatever it carries triggers nothing, which
    // the activity log says once per sending port rather than for every message.
    if (activityLog_ && ownSenders_.insert(received.senderPort).second)
      activityLog_->append(ActivityLogEntry::Category::system, ActivityLogEntry::Direction::internal,
                           QStringLiteral("Ignoring OSC messages this program sent to itself (%1 from port %2)")
                               .arg(received.message.addressPattern)
                               .arg(received.senderPort));
    return;
  }
  if (activityLog_)
    activityLog_->append(ActivityLogEntry::Category::osc, ActivityLogEntry::Direction::receive,
                         received.message.description());
  if (commands_)
    commands_->handle(received.message.addressPattern, received.message.arguments, received.senderHost,
                      received.senderPort);
  // Runs for every outside message, including one that a built-in command has just handled,
  // because the outcome of handle() is not consulted here.
  if (triggers_) triggers_(received);
}

void OscControlService::updateDestinations(const QList<OSCDestination>& destinations) {
  // The first call has no earlier list to compare with, so the initial destinations are not logged
  // as added. Later lists are compared by id alone: going from A, B to B, C logs "Added" for C and
  // "Removed" for A, while a renamed B logs nothing.
  if (destinations_ && activityLog_) {
    std::set<QUuid> oldIds, newIds;
    for (const auto& d : *destinations_) oldIds.insert(d.id);
    for (const auto& d : destinations) newIds.insert(d.id);
    std::set<QUuid> seen;
    for (const auto& d : destinations) {
      // `seen` keeps an id that occurs twice in a list from being logged twice. Both loops can
      // share it, because an added id is by definition not in the old list.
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

void OscControlService::applyServerConfiguration(const OSCServerConfiguration& configuration) {
  QPointer<OscControlService> self(this);
  listening_ = false;
  // Numbers this request so that a late result cannot overwrite a newer state. If request 1 starts
  // the server and request 2 stops it, applied_ is 2 when the result of 1 arrives, and listening_
  // stays false.
  const auto application = ++applied_;
  if (!configuration.isEnabled) {
    helper_->stopServer([self] {
      if (!self) return;
      if (self->activityLog_)
        self->activityLog_->append(ActivityLogEntry::Category::system, ActivityLogEntry::Direction::internal,
                                   QStringLiteral("OSC server stopped"));
      emit self->serverConfigurationApplied();
    });
    return;
  }
  const auto port = configuration.receivePort;
  // A start can succeed with both UDP and TCP switched off; listening_ must then remain false, as
  // no port was opened.
  const bool opensPort = configuration.enableUDP || configuration.enableTCP;
  helper_->startServer(configuration, [self, port, application, opensPort](OSCHelper::Result result) {
    if (!self) return;
    if (application == self->applied_) self->listening_ = result && opensPort;
    if (result) {
      if (self->activityLog_)
        self->activityLog_->append(ActivityLogEntry::Category::system, ActivityLogEntry::Direction::internal,
                                   QStringLiteral("OSC server started on port %1").arg(port));
    } else {
      controlServiceLogger()->error("Failed to start OSC server: {}", result.error().description().toStdString());
      if (self->activityLog_)
        self->activityLog_->append(ActivityLogEntry::Category::system, ActivityLogEntry::Direction::internal,
                                   QStringLiteral("OSC server failed to start: ") + result.error().description());
    }
    // Emitted after a failed start too, so receivers must not take the signal to mean that the
    // server is running.
    emit self->serverConfigurationApplied();
  });
}

}  // namespace quorvel

#include "moc_OscControlService.cpp"
