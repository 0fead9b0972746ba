/*
 * Builds a whole application for a test and takes it down again. The constructor fills an options
 * object with callbacks and components, makes the application object from it, then sets the
 * transcript and sidebar sources on the shared pane object, attaches the control services and
 * launches last. Callbacks that capture `this` read the members when they are called, so what is
 * set late is still seen. The free functions below bring a window to the front and look up menu
 * items for the tests.
 */
#include "ApplicationFixture.h"

#include "APIBridge/LocalApiFactory.h"
#include "App/ApplicationWindows.h"
#include "Channels/DataNetworkClientManager.h"
#include "Data/DataTestSupport.h"
#include "NetworkUtility/NetworkInfo.h"
#include "UI/Channels/ChannelViewsInstaller.h"
#include "UI/Settings/SettingsWindows.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTest>

namespace quorvel::test {

using namespace std::chrono_literals;

Application::Application(bool localApi) {
  QuorvelApp::Options options;
  options.settings = settings;
  options.startDiagnostics = false;
  options.makeDataControllerServices = [this, localApi] {
    DataControllerServices services;
    auto watch = std::make_unique<FakeDeviceWatch>();
    // The address is taken before the move below leaves `watch` null; from then on the services
    // hold the device watch.
    panes->devices = watch.get();
    services.deviceWatch = std::move(watch);
    services.speechSynthesisFlag = [] { return false; };
    services.automations = control.makeAutomations();
    services.osc = control.makeOscControl();
    // This machine's sharing as the application makes it, under a service type of its own.
    auto service = std::make_unique<TranscriptSharingService>(
        runtime, NetworkInfo::deviceIdentifier(),
        QStringLiteral("_qv%1._tcp").arg(QUuid::createUuid().toString(QUuid::Id128).left(10)));
    sharing = service.get();
    // Channels received from other machines, as the application runs them.
    services.makeNetworkChannelManager = [this, discovery = service->discovery()](Transcript& transcript) {
      return std::make_unique<DataNetworkClientManager>(
          runtime, transcript, discovery,
          ActiveNetworkChannel::Identity{QStringLiteral("windows-test"), QStringLiteral("WINDOWS-TEST-ID")});
    };
    // Moved last: `sharing` and the `discovery` captured above were both taken from `service`
    // while it still pointed at something.
    services.sharing = std::move(service);
    if (localApi) {
      LocalApiParts api;
      api.automations = control.automations();
      api.notifications = control.notifications();
      api.osc = control.osc();
      api.midi = control.midi();
      services.localApi = makeLocalApi(control.activityLog(), std::move(api));
    }
    return services;
  };
  // The sidebar and transcript panes as the application puts them in every window.
  panes->control = &control;
  options.components = makePaneComponents(panes);
  // The inspector and the channel and group sheets, as the application installs them.
  ChannelViewsSources channelViews;
  channelViews.devices = [this] { return panes->devices; };
  // Null until the services callback has run and set `sharing`.
  channelViews.discovery = [this] { return sharing ? sharing->discovery() : nullptr; };
  channelViews.runtime = &runtime;
  channelViews.settings = settings;
  installChannelViews(options.components, std::move(channelViews));
  app = std::make_unique<QuorvelApp>(std::move(options));
  panes->transcript = std::make_unique<DataControllerTranscriptSource>(&app->dataController());
  // `panes->devices` is read here, not in a callback, so the services callback must have set it by
  // now.
  panes->sidebar = std::make_unique<DataControllerSidebarSource>(app->dataController(), panes->devices);
  control.attach(app->dataController(), app->actionCenter(), panes->transcript.get());
  registerApplicationWindows(*app, control, settingsModel, SettingsServices{}, [this] { return panes->devices; });
  app->launch();
}


Application::~Application() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && !qobject_cast<MainWindow*>(window)) window->close();
  }
  // Deferred deletes wait for an event loop, and none runs here, so they are delivered by hand
  // while the application object still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  app.reset();
  control.shutdown();
}
bool bringToFront(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
  // Qt can report the window as active before the focus window has followed, and key events need
  // both.
  return QTest::qWaitForWindowActive(window, 2000) &&
         waitUntil([window] { return QGuiApplication::focusWindow() == window->windowHandle(); }, std::chrono::seconds(2));
}

QMenuBar* menuBarOf(QWidget* window) { return window->findChild<QMenuBar*>(); }

// Gives the first match in menu order, or null; "Close &Window" and "Close Window" count as the
// same title.
QAction* menuItem(QMenuBar* bar, const QString& title) {
  for (QAction* top : bar->actions()) {
    if (!top->menu()) continue;
    for (QAction* item : top->menu()->actions()) {
      // Mnemonic marks are not part of what the item says.
      if (QString(item->text()).remove(QLatin1Char('&')) == QString(title).remove(QLatin1Char('&'))) return item;
    }
  }
  return nullptr;
}
}  // namespace quorvel::test
