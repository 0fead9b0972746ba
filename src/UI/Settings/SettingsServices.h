#pragma once

#include "NetworkUtility/NetworkInterface.h"
#include "Platform/SystemCapabilities/SystemCapabilities.h"
#include "SpeechRecognition/LocaleAssetStatus.h"

#include <QFuture>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace quorvel {

class SpeechSynthesizer;

// A pane of the desktop's system settings that a settings page can send the user to.
enum class SystemSettingsPane { privacy, keyboard };

// What the settings pages reach outside the data controller. Every member left empty gets
// its standard form from withDefaults(); tests replace the ones they observe.
struct SettingsServices {
  // Hands an address to the desktop (documentation links).
  std::function<void(const QUrl&)> openUrl;
  // Opens a pane of the system settings; does nothing where the desktop has no such pane.
  std::function<void(SystemSettingsPane)> openSystemSettings;
  // Whether this desktop has a settings program that opens the pane (a button for it would do nothing otherwise).
  std::function<bool(SystemSettingsPane)> hasSystemSettings;
  // A new local API key, and storing it in the keychain (true when stored).
  std::function<QString()> generateApiKey;
  std::function<bool(const QString&)> saveApiKey;
  // The installed font families, in the font database's order.
  std::function<QStringList()> fontFamilies;
  // The save and open panels for configuration files: the chosen path, none when cancelled.
  std::function<std::optional<QString>(QWidget* parent, const QString& proposedName)> chooseExportFile;
  std::function<std::optional<QString>(QWidget* parent)> chooseImportFile;
  // The network interfaces a server can be bound to (read on a worker thread after a change).
  std::function<QList<NetworkInterface>()> networkInterfaces;
  // Starts watching the machine's links and addresses: `changed` runs, on any thread, after
  // each change. Watching stops when the returned handle is released. None: the list is read
  // once and not followed.
  std::function<std::shared_ptr<void>(std::function<void()> changed)> watchNetworkChanges;
  // The locale reservations of the in-process engine (the asset status of the General page).
  std::function<QFuture<std::vector<LocaleAssetStatus>>()> reservedLocaleStatuses;
  std::function<int()> maximumReservedLocales;
  // The synthesiser that reads entries aloud; none: the General page has no spoken output.
  SpeechSynthesizer* synthesizer = nullptr;
  // The address of the OSC documentation page.
  QUrl oscDocumentation;
  // What this system can run (the speech engines offered).
  SystemCapabilities system;
  // Ends the application (the permissions sheet's "Quit").
  std::function<void()> quit;

  SettingsServices withDefaults() const;
};

}  // namespace quorvel
