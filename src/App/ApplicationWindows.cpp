/*
 * Gives the shell a factory for each window and two navigators that steer the settings model.
 * Registration builds no window: a factory makes its widget when the shell calls it, and fetches
 * the services it needs at that moment. The lambdas hold the app, the control services and the
 * settings model by reference, but keep their own copies of the settings services and the device
 * provider.
 */
#include "App/ApplicationWindows.h"

#include "App/ControlServices.h"
#include "Automation/AutomationsManager.h"
#include "Control/ActivityLog.h"
#include "Control/MIDIHelper.h"
#include "Control/OSCHelper.h"
#include "Control/PatternLibrary.h"
#include "UI/Automations/AutomationSettingsPages.h"
#include "UI/Settings/SettingsPage.h"
#include "UI/Settings/SettingsTab.h"
#include "UI/Settings/SettingsViewModel.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/SettingsWindows.h"
#include "UI/Shell/QuorvelApp.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Shell/ShellWindows.h"
#include "UI/Shell/UpdateSettingsView.h"
#include "UI/Sidebar/RoutingMatrixWindow.h"

namespace quorvel {

void registerApplicationWindows(QuorvelApp& app, ControlServices& control, SettingsViewModel& settingsModel,
                                SettingsServices settingsServices, std::function<AudioDeviceWatching*()> devices) {
  ShellWindows& windows = app.windows();
  windows.registerWindow(Scenes::kSettings, {QStringLiteral("Settings"), {}, [&app, &settingsModel, &control, settingsServices] {
    SettingsPageFactories pages;
    pages.tabPage = [&app](SettingsTab tab) -> QWidget* {
      if (tab == SettingsTab::updates) return new UpdateSettingsView(app.updateManager());
      return nullptr;
    };
    // Must come before makeSettingsWindow, which receives the filled-in factories. The automations
    // pointer is null if the engine has not been made yet or is already destroyed.
    AutomationSettingsPages::install(pages, {&app.dataController(), control.automations(), &settingsModel,
                                             control.patternLibrary(), control.midi()});
    return makeSettingsWindow(app.dataController(), settingsModel, app.appearanceManager(), app.preferences(),
                              {control.osc(), control.patternLibrary(), &control.activityLog()}, settingsServices, pages);
  }});
  // Opening a page from outside the window starts its history afresh.
  windows.setSettingsNavigator([&settingsModel](const QString& tab) {
    // A name that matches no tab is ignored, so the settings model stays on its current page.
    if (auto known = settingsTabFromRawValue(tab)) settingsModel.navigate(*known);
  });
  windows.setConfigurationsNavigator([&settingsModel] { settingsModel.navigate(SettingsPage::configurationPage()); });
  windows.registerWindow(Scenes::kMatrix, {QStringLiteral("Routing Matrix"), QSize(900, 600), [&app, devices] {
    // The provider is asked each time the window is made. It may be an empty function, which would
    // throw if called, so the window then gets null.
    return makeRoutingMatrixWindow(app.dataController(), devices ? devices() : nullptr);
  }});
  windows.registerWindow(Scenes::kActivityLog, {QString(), {}, [&control] {
    return makeActivityLogWindow(control.activityLog());
  }});
}

}  // namespace quorvel
