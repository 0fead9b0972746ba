/*
 * Runs the local API server in step with the data controller's settings and passes application
 * events on to its WebSocket clients. A settings change asks for an update, which stops the
 * running server and, if the settings allow, starts a new one with a new bridge, retrying some
 * failures after a delay. Only one update runs at a time; requests made meanwhile are counted and
 * run afterwards. server_ and bridge_ are set only while a server runs, so event handlers test
 * them first. attach must come before any update can start a server.
 */
#include "APIBridge/LocalApiService.h"

#include "APIBridge/APIRequestActivity.h"
#include "ApplicationAPI/APIResources.h"
#include "ApplicationAPI/PSKUtility.h"
#include "Automation/AutomationsManager.h"
#include "CommonHelpers/MainThread.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Control/ActivityLog.h"
#include "Data/DataController.h"
#include "Diagnostics/Crashes.h"
#include "Logging/Logging.h"

#include <QTimer>

#include <boost/asio/ip/address.hpp>

namespace quorvel {

namespace {

// Expected on a busy or restricted machine: logged, not sent to the crash reporter.
bool isExpectedFailure(const APIServerStartupError& error) {
  using Reason = APIServerStartupError::BindFailureReason;
  // Any other kind of startup error, or a bind failure for another reason, counts as unexpected.
  return error.kind == APIServerStartupError::Kind::bindFailed &&
         (error.reason == Reason::addressInUse || error.reason == Reason::permissionDenied ||
          error.reason == Reason::addressUnavailable);
}

bool isLoopbackHost(const std::string& host) {
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(host, ec);
  return !ec && address.is_loopback();
}

}  // namespace

// Fills in whatever key handling and resources the options leave empty, so that ensureKey and
// attemptStart can call them without testing.
LocalApiService::LocalApiService(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), log_(Logging::logger("Data Controller")) {
  if (!options_.keys.generate) options_.keys.generate = [] { return PSKUtility::generateKey(); };
  if (!options_.keys.save) options_.keys.save = [](const std::string& key) { return PSKUtility::saveKey(key); };
  if (!options_.makeResources) {
    options_.makeResources = [](const APIConfiguration& configuration) -> std::shared_ptr<const APIResourceHandlers> {
      return std::make_shared<const APIResources>(APIResources::Options{configuration.apiKey.has_value()});
    };
  }

  if (auto* activity = options_.activityLog.data()) {
    connect(activity, &ActivityLog::entryAdded, this,
            [this](const ActivityLogEntry& entry) { broadcastActivity(entry); });
  }
  if (auto* automations = options_.automations.data()) {
    // The server comes and goes with updates while these connections stay, so each slot looks at
    // server_ when the signal arrives.
    connect(automations, &AutomationsManager::automationTriggered, this, [this](const QUuid& id, const QString& name) {
      if (server_) server_->webSocketManager().broadcastAutomationTriggered(UuidRawValue::toStdString(id), name.toStdString());
    });
    connect(automations, &AutomationsManager::automationCompleted, this,
            [this](const QUuid& id, const QString& name, bool success) {
              if (server_) {
                server_->webSocketManager().broadcastAutomationCompleted(UuidRawValue::toStdString(id),
                                                                         name.toStdString(), success);
              }
            });
  }
}

// The controller owns this service and is being destroyed: its state is not touched again.
LocalApiService::~LocalApiService() { stopServer(false); }

// The flag is set first because an update or a retry may still be waiting on a timer; both test it
// and then end without starting a server. The controller's bound port is left as it is.
void LocalApiService::stop() {
  stopped_ = true;
  if (server_) log_->info("Application API server stopped");
  stopServer(false);
}

void LocalApiService::attach(DataController& controller) {
  controller_ = &controller;
  // Authentication switched on must never serve without a key, not even at launch.
  ensureKey();
  // Connected after ensureKey, so a key set there does not ask for an update of its own; the
  // request at the end of attach covers it.
  connect(&controller, &DataController::apiEnabledChanged, this, &LocalApiService::requestUpdate);
  connect(&controller, &DataController::apiPortChanged, this, &LocalApiService::requestUpdate);
  connect(&controller, &DataController::apiAuthEnabledChanged, this, &LocalApiService::authEnabledDidChange);
  connect(&controller, &DataController::apiKeyChanged, this, &LocalApiService::apiKeyDidChange);
  // The status answer is kept current so that the server answers it without the main thread.
  for (auto signal : {&DataController::configurationChanged, &DataController::apiBoundPortChanged,
                      &DataController::oscServerConfigurationChanged, &DataController::networkSettingsChanged}) {
    // Each update replaces the bridge, so it is looked up when the signal arrives and not
    // captured.
    connect(&controller, signal, this, [this] {
      if (bridge_) bridge_->publishStatus();
    });
  }
  // The controller attaches once it has loaded its document and handed the automations to
  // the engine, and the first start waits for the event loop: the server never answers a
  // webhook (nor a status) before the engine holds what the request may name. Later changes
  // reach the engine on the main thread, where webhooks are matched too.
  requestUpdate();
}

// Acts only when authentication is on and there is no key yet, so an existing key is never
// replaced. The new key is saved before the controller learns of it.
void LocalApiService::ensureKey() {
  if (!controller_ || !controller_->apiAuthEnabled() || controller_->apiKey()) return;
  const std::string key = options_.keys.generate();
  // A key the keyring refuses would be lost at the next start, and clients with it: the
  // server stays off instead (see performUpdate).
  if (key.empty() || !options_.keys.save(key)) {
    log_->error("The local API key could not be stored in the keyring; the local API stays off");
    return;
  }
  controller_->setApiKey(QString::fromStdString(key));
}

void LocalApiService::authEnabledDidChange() {
  if (!controller_) return;
  // Must come before the update request: performUpdate leaves the server off when authentication
  // is on and no key is set.
  ensureKey();
  requestUpdate();
}

// With authentication off the server is started without the key, so a change to it needs no
// restart.
void LocalApiService::apiKeyDidChange() {
  if (controller_ && controller_->apiAuthEnabled()) requestUpdate();
}

// ---------------------------------------------------------------- updates

void LocalApiService::requestUpdate() {
  // Each request made during an update is counted and gets its own run later. Two port changes
  // during a retry delay leave queuedUpdates_ at 2 and lead to two further updates, each reading
  // the settings as they are by then.
  if (updating_) {
    ++queuedUpdates_;
    return;
  }
  updating_ = true;
  // Never inside the caller's change handling.
  QTimer::singleShot(0, this, &LocalApiService::performUpdate);
}

// Each path through performUpdate and attemptStart must end here or in a scheduled retry.
// Otherwise updating_ would stay true, and later requests would only be counted and never run.
void LocalApiService::finishUpdate() {
  updating_ = false;
  emit updateFinished();
  if (queuedUpdates_ > 0) {
    --queuedUpdates_;
    updating_ = true;
    QTimer::singleShot(0, this, &LocalApiService::performUpdate);
  }
}

// Does nothing when no server runs. The bridge is released before the controller is told, so the
// status slot that follows the bound port finds no bridge and publishes nothing for a server that
// is gone.
void LocalApiService::stopServer(bool tellController) {
  if (!server_) return;
  server_->stop();
  server_.reset();
  bridge_.reset();
  if (tellController && controller_) controller_->setApiBoundPort(std::nullopt);
}

// Takes the old server down first in every case, so switching the API off, or turning
// authentication on without a key, ends with no server running.
void LocalApiService::performUpdate() {
  stopServer();
  if (stopped_ || !controller_ || !controller_->apiEnabled()) return finishUpdate();

  // Authentication on and no key: never serve without one.
  if (controller_->apiAuthEnabled() && !controller_->apiKey()) return finishUpdate();

  auto bridge = std::make_shared<APIDataSourceBridge>(*controller_, options_.bridge);
  // Published before the server starts, so a status answer is ready for the first request.
  bridge->publishStatus();
  // Stays empty when authentication is off, even if the controller still has a key; an empty key
  // is what makes the server run without authentication.
  std::optional<std::string> key;
  if (controller_->apiAuthEnabled() && controller_->apiKey()) key = controller_->apiKey()->toStdString();
  auto configuration = APIConfiguration::forApplication(controller_->apiPort(), std::move(key));
  // Port 0 lets the system choose.
  if (controller_->apiPort() == 0) configuration.port = 0;
  configuration.host = options_.host;
  configuration.openAPISpecPath = APIResources::bundledOpenAPISpecPath();
  attemptStart(1, std::move(bridge), std::move(configuration));
}

// Bridge and configuration are handed from attempt to attempt, while the server is built anew each
// time. Settings changed during a retry delay therefore do not reach the next attempt's
// configuration; they take effect through the queued update.
void LocalApiService::attemptStart(int attempt, std::shared_ptr<APIDataSourceBridge> bridge,
                                   APIConfiguration configuration) {
  auto activity = std::make_shared<APIRequestActivity>(options_.activityLog);
  // The callback shares ownership of the recorder, which thus lives as long as the server may
  // report requests.
  APIRequestCallback onRequest = [activity](const std::string& method, const std::string& target, int status) {
    activity->record(method, target, status);
  };
  APIServer::Options serverOptions;
  serverOptions.resources = options_.makeResources(configuration);
  auto server = std::make_unique<APIServer>(bridge, configuration, std::move(onRequest), serverOptions);
  const auto started = server->start();
  if (started) {
    // Both members are set before the controller learns the port, because the slot this can
    // trigger publishes the status through bridge_.
    server_ = std::move(server);
    bridge_ = std::move(bridge);
    // Read back from the server because with port 0 the actual number is known only after the
    // start.
    const auto port = server_->boundPort();
    controller_->setApiBoundPort(port ? std::optional<int>(*port) : std::nullopt);
    bridge_->publishStatus();  // the bound port may equal the last one, which signals nothing
    log_->info("Application API server started on port {}", port.value_or(0));
    if (!configuration.apiKey && !isLoopbackHost(configuration.host)) {
      log_->warn("The local API is open to the network without authentication: anyone on the network can "
                 "read transcripts and control Quorvel. Requests from web pages are refused unless the page is the "
                 "API's own (the same scheme, host and port the request reaches it at): pages served from any "
                 "other port or name of this machine are refused too. Turn on authentication in the API "
                 "settings to require a key.");
    }
    return finishUpdate();
  }

  const auto& error = started.error();
  // Attempts count from 1, so with maxStartAttempts at 3 the first two retryable failures schedule
  // another try and the third is reported below.
  if (error.isRetryable() && attempt < options_.maxStartAttempts) {
    log_->error("Application API server bind failed (attempt {}/{}), retrying: {}", attempt,
                options_.maxStartAttempts, error.description());
    server.reset();
    // updating_ stays true during the delay, so no second update can start alongside. With this as
    // the timer's context, the retry is dropped if the service is destroyed.
    QTimer::singleShot(options_.retryDelay, this, [this, attempt, bridge, configuration] {
      // The API may have been stopped or switched off during the delay, in which case the update
      // ends here.
      if (stopped_ || !controller_ || !controller_->apiEnabled()) return finishUpdate();
      attemptStart(attempt + 1, bridge, configuration);
    });
    return;
  }

  log_->error("Failed to start Application API server: {}", error.description());
  Crashes::report(Crashes::Error{QStringLiteral("APIServer start failed"),
                                 ReportedError{QStringLiteral("APIServerStartupError"), error.errnoValue,
                                               QString::fromStdString(error.description())}},
                  isExpectedFailure(error));
  finishUpdate();
}

// ---------------------------------------------------------------- events

void LocalApiService::configurationChanged(const SessionConfiguration& configuration) {
  if (!server_) return;
  server_->webSocketManager().broadcastConfigurationChanged(
      APIDataSourceBridge::makeAPISessionConfiguration(configuration));
}

// Clients are told of a cleared selection too: without an id, or with one the configuration does
// not hold, the broadcast goes out with no item.
void LocalApiService::channelSelected(const std::optional<QUuid>& itemID) {
  if (!server_ || !bridge_ || !controller_) return;
  std::optional<APIRecord> item;
  if (itemID) {
    for (const auto& candidate : controller_->configuration().channels()) {
      if (candidate.id() == *itemID) {
        item = bridge_->makeAPICommunicationItem(candidate);
        break;
      }
    }
  }
  server_->webSocketManager().broadcastChannelSelected(std::move(item));
}

// A null entry is skipped, since the record is built by dereferencing it.
void LocalApiService::transcriptEntry(const TranscriptEntryPtr& entry, bool added) {
  if (!server_ || !controller_ || !entry) return;
  server_->publishTranscriptEntry(APIDataSourceBridge::makeAPITranscriptEntry(*entry, *controller_), added);
}

void LocalApiService::transcriptCleared(const std::optional<QUuid>& channelID) {
  if (!server_) return;
  std::optional<std::string> id;
  // Without a channel the id stays empty and is passed on that way, so the server can tell the two
  // cases apart.
  if (channelID) id = UuidRawValue::toStdString(*channelID);
  server_->publishTranscriptCleared(std::move(id));
}

void LocalApiService::broadcastActivity(const ActivityLogEntry& entry) {
  // Leaves before the event is built when no client is connected, as log entries can arrive
  // without anyone listening.
  if (!server_ || !server_->webSocketManager().hasConnections()) return;
  server_->webSocketManager().broadcastActivityAdded(APIDataSourceBridge::makeActivityEvent(entry));
}

}  // namespace quorvel

#include "moc_LocalApiService.cpp"
