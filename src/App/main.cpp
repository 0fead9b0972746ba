#include "APIBridge/LocalApiFactory.h"
#include "App/ApplicationWindows.h"
#include "App/ControlServices.h"
#include "App/DataControllerSidebarSource.h"
#include "UI/Transcript/DataControllerTranscriptSource.h"
#include "App/DisplayCheck.h"
#include "App/PaneComponents.h"
#include "App/MainWindowTranscriptState.h"
#include "App/OverdueQuitSave.h"
#include "App/TranscriptEcho.h"
#include "App/SettingsWindowServices.h"
#include "App/ShutdownSequence.h"
#include "App/TranscriptOutputServices.h"
#include "AudioUtility/AudioInputFinder.h"
#include "AudioUtility/AudioRuntime.h"
#include "Channels/DataNetworkClientManager.h"
#include "Channels/NetworkClientManager.h"
#include "Channels/SpeechClientManager.h"
#include "Data/RecognizerLocaleSource.h"
#include "CommonHelpers/ActorRuntime.h"
#include "Data/AudioInputFinderWatcher.h"
#include "Data/DataController.h"
#include "SpeechRecognition/DeviceSpeechAudioSource.h"
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"
#include "Diagnostics/BundleInfo.h"
#include "ApplicationAPI/PSKUtility.h"
#include "Logging/Logging.h"
#include "NetworkBroadcast/SharingRemoteMachineDirectory.h"
#include "NetworkBroadcast/TranscriptSharingService.h"
#include "NetworkUtility/NetworkInfo.h"
#include "Platform/Audio/PulseAudioSystem.h"
#include "UI/Helpers/AppBundle.h"
#include "UI/Shell/AppDelegate.h"
#include "UI/Shell/LaunchArguments.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/QuorvelApp.h"
#include "UI/Shell/ShellWindows.h"
#include "UI/Shell/SingleInstance.h"
#include "UI/Shell/TerminationSignals.h"
#include "UI/Shell/UnavailableDevicesAlert.h"
#include "UI/Settings/SettingsViewModel.h"
#include "UI/Settings/SettingsWindows.h"
#include "Control/ActivityLog.h"
#include "Control/PatternLibrary.h"
#include "UI/Channels/ChannelViewsInstaller.h"
#include "UI/Sidebar/ChannelsOutlineView.h"
#include "UI/Transcript/TranscriptPane.h"

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr const char* kVersion = "0.1.0";
constexpr const char* kBuildNumber = "1";

void openLaunchArguments(quorvel::AppDelegate& delegate, const QStringList& arguments, const QString& directory) {
  const auto parsed = quorvel::LaunchArguments::parse(arguments, directory);
  for (const auto& refused : parsed.refused) {
    quorvel::Logging::logger("App")->warn(
        "Ignored \"{}\": only local files and quorvel: links are opened", refused.toStdString());
  }
  if (parsed.accepted.isEmpty()) return;
  // One at a time, the way the system hands over a single file or link.
  for (const auto& url : parsed.accepted) delegate.openUrls({url});
}

// Before the actors stop: no completion may come after the runtime is gone.
void cancelCallsInFlight(quorvel::ActorRuntime& runtime) {
  const auto outcome = runtime.callsInFlight().cancelAndAwait(quorvel::ActorRuntime::kCallsInFlightBound);
  if (outcome.cancelled == 0) return;
  const auto log = quorvel::Logging::logger("App");
  log->info("Quitting: cancelled the calls and lookups in flight ({})", outcome.cancelled);
  if (outcome.stillRunning > 0) {
    log->warn("Quitting: {} calls and lookups in flight still running after {} s", outcome.stillRunning,
              quorvel::ActorRuntime::kCallsInFlightBound.count());
  }
}

// The application from start to quit; `modelLoadThreads`: the threads of the model loads it
// runs, which may outlive it.
int runApplication(int argc, char** argv, std::shared_ptr<quorvel::DetachedThreads>& modelLoadThreads) {
  if (const auto message = quorvel::missingDisplayMessage()) {
    std::fprintf(stderr, "%s\n", message->c_str());
    return 2;
  }

  QApplication::setApplicationName(QStringLiteral("Quorvel"));
  QApplication::setOrganizationName(QStringLiteral("Quorvel"));
  QApplication::setOrganizationDomain(QStringLiteral("quorvel.com"));
  QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
  QApplication app(argc, argv);
  app.setProperty(quorvel::BundleInfo::kBuildNumberProperty, QString::fromLatin1(kBuildNumber));
  app.setProperty(quorvel::AppBundle::kCopyrightProperty, QStringLiteral("© Quorvel"));
  app.setDesktopFileName(QStringLiteral("quorvel"));

  const QStringList arguments = app.arguments().mid(1);
  const QString workingDirectory = QDir::currentPath();

  quorvel::SingleInstance instance;
  if (instance.forwardToRunningInstance(arguments, workingDirectory)) return 0;

  // Before anything else can log from another thread.
  quorvel::Logging::startFileOutput();

  instance.listen();
  quorvel::TerminationSignals terminationSignals(quorvel::TerminationSignals::quitBoundFromEnvironment());
  QObject::connect(&terminationSignals, &quorvel::TerminationSignals::terminationRequested, &app, [] { QApplication::quit(); });

  // Speech channels run on the shared actor threads; the helper program sits beside this one.
  // In-process recognition decodes on these threads, so there is one per core.
  // Its threads stop at the end of quitting (below); everything declared after it goes first,
  // then the runtime drops the main-thread calls its threads queued (they may hold its
  // strands), then `app` with whatever else is queued.
  quorvel::ActorRuntime runtime(std::max(4u, std::thread::hardware_concurrency()));
  auto speechContext = std::make_shared<quorvel::SpeechChannelContext>(quorvel::SpeechChannelContext{
      runtime, quorvel::SpeechRecognizerEnvironment::make(runtime, nullptr), quorvel::SpeechClient::Options{}});
  modelLoadThreads = speechContext->recognizers->modelLoadThreads;
  // A channel whose device is not connected starts nothing and waits for the device watch
  // (below) to list it; until the watch's first list the server is asked.
  speechContext->devices = quorvel::ConnectedAudioDevices::create(&quorvel::DeviceSpeechAudioSource::connectedInputs);

  quorvel::QuorvelApp::Options options;
  options.settings = std::make_shared<QSettings>();

  // OSC, MIDI, automations, the activity log and the transcript commands; closed before the
  // actor threads stop.
  quorvel::ControlServices control(runtime, options.settings);
  // Quitting, however it began: one sequence, its order its own (see ShutdownSequence).
  using Step = quorvel::ShutdownSequence::Step;
  quorvel::ShutdownSequence quitting;
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &quitting, &quorvel::ShutdownSequence::run);
  quitting.add(Step::stopInputs, [&control] { control.shutdown(); });
  // Speech channels wait for the models they load: checks and loads under way are given up first.
  quitting.add(Step::stopChannels, [recognizers = speechContext->recognizers] { recognizers->giveUpModelWork(); });
  quitting.add(Step::cancelCalls, [&runtime] { cancelCallsInFlight(runtime); });
  // The shared audio objects capture for the channels and the windows' meters, all gone by now.
  // The application's own runtime stops last: the channels on it stopped in their step, so the
  // objects that go after main find nothing to wait for, and what they post is never run.
  quitting.add(Step::stopRuntimes, [&runtime] {
    const auto log = quorvel::Logging::logger("App");
    quorvel::stopAudioActorRuntime();
    log->info("Quitting: the audio runtime stopped and the audio server connection closed");
    runtime.stop();
    log->info("Quitting: the actor runtime stopped");
  });
  // Spoken output, translation and persona restyling of finished entries.
  quorvel::TranscriptOutputServices transcriptOutput(runtime);

  auto sources = std::make_shared<quorvel::PaneSources>();
  sources->control = &control;
  options.makeDataControllerServices = [sources, speechContext, &control, &runtime, &transcriptOutput,
                                        &terminationSignals, &quitting] {
    quorvel::DataControllerServices services;
    services.quitRequested = [&terminationSignals] { return terminationSignals.received(); };
    transcriptOutput.addTo(services);
    services.automations = control.makeAutomations();
    services.osc = control.makeOscControl();
    // Sharing this machine's channels, and the machines found on the network.
    auto sharing = std::make_unique<quorvel::TranscriptSharingService>(runtime, quorvel::NetworkInfo::deviceIdentifier());
    auto discovery = sharing->discovery();
    sources->discovery = discovery;
    services.sharing = std::move(sharing);
    services.remoteMachines = std::make_shared<quorvel::SharingRemoteMachineDirectory>(runtime, discovery);
    services.makeNetworkChannelManager = [&runtime, discovery](quorvel::Transcript& transcript) {
      auto manager = std::make_unique<quorvel::DataNetworkClientManager>(
          runtime, transcript, discovery,
          quorvel::ActiveNetworkChannel::Identity{quorvel::NetworkInfo::hostName(), quorvel::NetworkInfo::deviceIdentifier()});
      manager->monitorAvailableServices();
      return manager;
    };
    auto watch = std::make_unique<quorvel::AudioInputFinderWatcher>(std::make_unique<quorvel::AudioInputFinder>());
    speechContext->devices->follow(watch->finder());
    sources->devices = watch.get();
    // The local HTTP/WebSocket API, started when the settings enable it.
    if (auto key = quorvel::PSKUtility::loadKey()) services.apiKey = QString::fromStdString(*key);
    quorvel::LocalApiParts api;
    api.automations = control.automations();
    api.notifications = control.notifications();
    api.osc = control.osc();
    api.midi = control.midi();
    api.audioDevices = [devices = watch.get()] { return devices->devices(); };
    api.appVersion = QString::fromLatin1(kVersion);
    services.localApi = quorvel::makeLocalApi(control.activityLog(), std::move(api));
    quitting.add(Step::stopInputs, [localApi = services.localApi.get()] { localApi->stop(); });
    services.deviceWatch = std::move(watch);
    // The speech language menus and notices: the installed models, by the recognisers' locale rule.
    services.speechLocales = std::make_shared<quorvel::RecognizerLocaleSource>(speechContext->recognizers);
    services.makeSpeechChannelManager = [speechContext](quorvel::Transcript& transcript) {
      return std::make_unique<quorvel::SpeechClientManager>(transcript, speechContext);
    };
    return services;
  };
  options.components = quorvel::makePaneComponents(sources);
  options.components.permissionsSheet = [](const quorvel::MainWindowContext& context) -> QDialog* {
    return quorvel::makePermissionsSheet(*context.dataController, nullptr);
  };
  // The inspector and the new-channel and new-group sheets.
  quorvel::ChannelViewsSources channelViews;
  channelViews.devices = [sources] { return sources->devices; };
  channelViews.discovery = [sources] { return sources->discovery; };
  channelViews.runtime = &runtime;
  channelViews.settings = options.settings;
  quorvel::installChannelViews(options.components, std::move(channelViews));
  quorvel::QuorvelApp quorvel(std::move(options));
  quitting.add(Step::stopChannels, [&quorvel] { quorvel.dataController().stopChannelsForShutdown(); });
  quitting.add(Step::save, [&quorvel] { quorvel.delegate().appWillTerminate(); });
  // The windows go before the models they show (the settings model below, the data controller).
  quitting.add(Step::destroyWindows, [&quorvel] { quorvel.windows().destroyWindows(); });
  const quorvel::OverdueQuitSave overdueQuitSave(terminationSignals, quorvel.dataController());
  sources->transcript = std::make_unique<quorvel::DataControllerTranscriptSource>(&quorvel.dataController());
  sources->sidebar = std::make_unique<quorvel::DataControllerSidebarSource>(quorvel.dataController(), sources->devices,
                                                                        sources->discovery);
  control.attach(quorvel.dataController(), quorvel.actionCenter(), sources->transcript.get());
  transcriptOutput.attach(quorvel.dataController());

  // The settings and activity-log windows.
  quorvel::SettingsViewModel settingsModel;
  const quorvel::SettingsServices settingsServices = quorvel::makeSettingsWindowServices(
      runtime, speechContext->recognizers->reservations, transcriptOutput.speechSynthesizer());
  quorvel::registerApplicationWindows(quorvel, control, settingsModel, settingsServices, [sources] { return sources->devices; });
  quorvel::TranscriptEcho::startIfRequested(quorvel.dataController().transcript(), &quorvel);

  QObject::connect(&instance, &quorvel::SingleInstance::argumentsReceived, &quorvel,
                   [&quorvel](const QStringList& forwarded, const QString& directory) {
                     if (auto* window = quorvel.windows().openMainWindow()) window->activateWindow();
                     openLaunchArguments(quorvel.delegate(), forwarded, directory);
                   });

  quorvel.launch();
  openLaunchArguments(quorvel.delegate(), arguments, workingDirectory);
  const int status = QApplication::exec();
  // Then everything declared here goes, the runtime's io_context last.
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::shared_ptr<quorvel::DetachedThreads> modelLoadThreads;
  const int status = runApplication(argc, argv, modelLoadThreads);
  // A model load the quit stopped waiting for may still run on a thread of its own.
  if (modelLoadThreads) modelLoadThreads->leaveProcessIfAnyRuns(status, *quorvel::Logging::logger("App"), "model loads");
  return status;
}
