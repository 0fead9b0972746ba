#pragma once

#include "Control/OSCHelper.h"
#include "Data/OSCControl.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace quorvel {

class ActivityLog;
class NativeOSCCommandHandler;

// The data controller's OSC seam: applies server settings and destination lists to the OSC helper
// and records them in the activity log, and routes every received message to the activity log,
// the built-in commands and then the automation triggers (except messages this program sent to
// itself, which only the activity log hears of, once). Main thread only.
class OSCControlService : public QObject, public OSCControl {
  Q_OBJECT

 public:
  using TriggerHandler = std::function<void(const OSCHelper::ReceivedMessage&)>;

  OSCControlService(std::shared_ptr<OSCHelper> helper, ActivityLog* activityLog,
                    NativeOSCCommandHandler* commands, QObject* parent = nullptr);

  // Receives each message after the built-in commands saw it (the automation engine's OSC triggers).
  void setTriggerHandler(TriggerHandler handler) { triggers_ = std::move(handler); }

  // The first list is the loaded one and records nothing; later lists record additions and removals.
  void updateDestinations(const QList<OSCDestination>& destinations) override;
  void applyServerConfiguration(const OSCServerConfiguration& configuration) override;
  bool isServerListening() const override { return status_.isListening(); }
  OSCServerStatus serverStatus() const override { return status_; }
  void whenServerApplied(QObject* context, std::function<void()> done) override;

  const std::shared_ptr<OSCHelper>& helper() const { return helper_; }

 signals:
  // After each start or stop has completed (tests and the settings page wait on it).
  void serverConfigurationApplied();

 private:
  void route(const OSCHelper::ReceivedMessage& received);
  // The latest application has its outcome: records it and tells whoever waits.
  void finishApplication(const OSCServerStatus& status, const QString& summary);

  std::shared_ptr<OSCHelper> helper_;
  QPointer<ActivityLog> activityLog_;
  QPointer<NativeOSCCommandHandler> commands_;
  TriggerHandler triggers_;
  std::optional<QList<OSCDestination>> destinations_;
  OSCServerStatus status_;
  std::optional<OSCServerConfiguration> configuration_;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting_;
  std::set<std::uint16_t> ownSenders_;
  // Counts applications, so that only the latest one's outcome sets `status_`.
  quint64 applied_ = 0;
};

}  // namespace quorvel
