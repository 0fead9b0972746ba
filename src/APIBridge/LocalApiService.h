#pragma once

#include "APIBridge/APIDataSourceBridge.h"
#include "APIBridge/BridgeServices.h"
#include "ApplicationAPI/APIConfiguration.h"
#include "ApplicationAPI/APIResourceHandlers.h"
#include "ApplicationAPI/APIServer.h"
#include "Data/LocalApiEvents.h"

#include <QObject>
#include <QPointer>

#include <spdlog/logger.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {

class ActivityLog;
class AutomationsManager;
class DataController;

// Runs the local API server while the controller's settings have it enabled: starts it,
// restarts it when its port, its authentication switch or (with authentication on) its key
// changes, one update at a time in request order, and pushes the application's events to
// its clients. Every start gets a new bridge. Every answered request is recorded in the
// activity log. Main thread only.
class LocalApiService : public QObject, public LocalApiEvents {
  Q_OBJECT

 public:
  // Where a new key is made and kept; the keychain unless a test says otherwise.
  struct KeyStore {
    std::function<std::string()> generate;
    std::function<bool(const std::string&)> save;
  };

  struct Options {
    BridgeServices bridge;
    QPointer<ActivityLog> activityLog;
    // Source of "automation.triggered" and "automation.completed".
    QPointer<AutomationsManager> automations;
    KeyStore keys;
    // The REST resources for one start's configuration; none gives the application's own.
    std::function<std::shared_ptr<const APIResourceHandlers>(const APIConfiguration&)> makeResources;
    // The server listens on every IPv4 interface.
    std::string host = "0.0.0.0";
    int maxStartAttempts = 3;
    std::chrono::milliseconds retryDelay{500};
  };

  explicit LocalApiService(Options options, QObject* parent = nullptr);
  ~LocalApiService() override;

  // ---- LocalApiEvents
  void attach(DataController& controller) override;
  void stop() override;
  bool isRunning() const override { return server_ != nullptr; }
  void configurationChanged(const SessionConfiguration& configuration) override;
  void channelSelected(const std::optional<QUuid>& itemID) override;
  void transcriptEntry(const TranscriptEntryPtr& entry, bool added) override;
  void transcriptCleared(const std::optional<QUuid>& channelID) override;

  // Queues one server update behind the earlier ones.
  void requestUpdate();
  bool isUpdating() const { return updating_; }

  APIServer* server() const { return server_.get(); }
  std::shared_ptr<APIDataSourceBridge> bridge() const { return bridge_; }

 signals:
  // After each update has finished (started, stopped or given up).
  void updateFinished();

 private:
  void performUpdate();
  void attemptStart(int attempt, std::shared_ptr<APIDataSourceBridge> bridge, APIConfiguration configuration);
  void finishUpdate();
  // `tellController` is false while the controller itself is being torn down.
  void stopServer(bool tellController = true);
  void ensureKey();
  void authEnabledDidChange();
  void apiKeyDidChange();
  void broadcastActivity(const ActivityLogEntry& entry);

  Options options_;
  std::shared_ptr<spdlog::logger> log_;
  QPointer<DataController> controller_;
  std::unique_ptr<APIServer> server_;
  std::shared_ptr<APIDataSourceBridge> bridge_;
  bool updating_ = false;
  int queuedUpdates_ = 0;
  bool stopped_ = false;
};

}  // namespace quorvel
