#pragma once

#include "App/ControlServices.h"
#include "App/PaneComponents.h"
#include "CommonHelpers/ActorRuntime.h"
#include "Data/DataController.h"
#include "NetworkBroadcast/TranscriptSharingService.h"
#include "UI/Settings/SettingsViewModel.h"
#include "UI/Shell/MainSceneCommands.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/QuorvelApp.h"
#include "UI/Shell/ShellWindows.h"

#include <QAction>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace quorvel::test {

// The application object, its control services and windows wired as the application wires
// them, over a settings file of its own.
struct Application {
  QTemporaryDir dir;
  std::shared_ptr<QSettings> settings =
      std::make_shared<QSettings>(dir.filePath(QStringLiteral("Quorvel.conf")), QSettings::IniFormat);
  ActorRuntime runtime{2};
  ControlServices control{runtime, settings};
  SettingsViewModel settingsModel;
  std::shared_ptr<PaneSources> panes = std::make_shared<PaneSources>();
  std::unique_ptr<QuorvelApp> app;
  TranscriptSharingService* sharing = nullptr;  // owned by the data controller

  // `localApi`: the local API as the program has it, serving once its settings switch it on.
  explicit Application(bool localApi = false);
  ~Application();


  DataController& data() const { return app->dataController(); }
  ShellWindows& windows() const { return app->windows(); }
  MainSceneCommands& commands() const { return windows().commands(); }
  MainWindow* mainWindow() const { return windows().mainWindow(data().configuration().id()); }

  QUuid addChannel(const QString& name) {
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = name;
    data().modifyConfiguration([&channel](SessionConfiguration& configuration) { configuration.add(channel); });
    return channel.id;
  }

  QStringList transcriptOf(const QUuid& channelID) const {
    QStringList texts;
    for (const auto& entry : data().transcript().entries()) {
      if (entry->channelID() == channelID) texts.append(entry->text());
    }
    return texts;
  }
};


// Makes a window the key window, as a click on it would.
bool bringToFront(QWidget* window);
QMenuBar* menuBarOf(QWidget* window);
// The item titled `title` in any of the bar's menus.
QAction* menuItem(QMenuBar* bar, const QString& title);

}  // namespace quorvel::test
