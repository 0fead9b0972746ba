/*
 * Supplies the real desktop behaviour behind the settings pages: opening links and system
 * settings, keys, fonts, file dialogs, network interfaces and quitting. withDefaults fills the
 * entries a caller left empty and keeps the ones it set, so a caller can replace a single service.
 * The pages can then call the filled functions without checking them first.
 */
#include "UI/Settings/SettingsServices.h"

#include "Control/OSCDocumentation.h"
#include "ApplicationAPI/PSKUtility.h"
#include "CommonHelpers/FontHelper.h"
#include "Model/SessionConfigurationDocument.h"
#include "NetworkUtility/NetworkInfo.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>

namespace quorvel {

namespace {

// Searches the PATH on each call and gives an empty string when the program is not found.
QString desktopSettingsProgram() { return QStandardPaths::findExecutable(QStringLiteral("gnome-control-center")); }

// The desktop's settings program, started with fixed arguments; nothing when it is absent.
void openDesktopSettings(SystemSettingsPane pane) {
  QString panel;
  switch (pane) {
    case SystemSettingsPane::privacy: panel = QStringLiteral("microphone"); break;
    case SystemSettingsPane::keyboard: panel = QStringLiteral("keyboard"); break;
  }
  const QString program = desktopSettingsProgram();
  if (program.isEmpty()) return;
  // The program and its argument are passed separately, with no shell between, and the process
  // lives on after the application quits.
  QProcess::startDetached(program, {panel});
}

}  // namespace

SettingsServices SettingsServices::withDefaults() const {
  // Works on a copy, so the caller's own services keep their gaps.
  SettingsServices s = *this;
  if (!s.openUrl) s.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  if (!s.openSystemSettings) s.openSystemSettings = openDesktopSettings;
  // Uses the same lookup as openDesktopSettings, so the answer agrees with whether a call would
  // start anything.
  if (!s.hasSystemSettings) s.hasSystemSettings = [](SystemSettingsPane) { return !desktopSettingsProgram().isEmpty(); };
  if (!s.generateApiKey) s.generateApiKey = [] { return QString::fromStdString(PSKUtility::generateKey()); };
  if (!s.saveApiKey) s.saveApiKey = [](const QString& key) { return PSKUtility::saveKey(key.toStdString()); };
  if (!s.fontFamilies) s.fontFamilies = [] { return FontHelper::availableFontFamilies(); };
  if (!s.chooseExportFile) {
    s.chooseExportFile = [](QWidget* parent, const QString& proposedName) -> std::optional<QString> {
      const QString extension = SessionConfigurationDocument::kFileExtension;
      QString path = QFileDialog::getSaveFileName(parent, QObject::tr("Export Configuration"),
                                                  proposedName + QLatin1Char('.') + extension,
                                                  QObject::tr("Configuration (*.%1)").arg(extension));
      // An empty path means the dialog was cancelled.
      if (path.isEmpty()) return std::nullopt;
      // A name typed without the extension gets it, so the import dialog's filter will list the
      // file; a name that already ends in it is left as it is.
      if (!path.endsWith(QLatin1Char('.') + extension)) path += QLatin1Char('.') + extension;
      return path;
    };
  }
  if (!s.chooseImportFile) {
    s.chooseImportFile = [](QWidget* parent) -> std::optional<QString> {
      const QString path = QFileDialog::getOpenFileName(
          parent, QObject::tr("Import Configuration"), {},
          QObject::tr("Configuration (*.%1)").arg(SessionConfigurationDocument::kFileExtension));
      if (path.isEmpty()) return std::nullopt;
      return path;
    };
  }
  if (!s.networkInterfaces) s.networkInterfaces = [] { return NetworkInfo::interfaces(); };
  // This entry is a URL, not a function, so it is tested with isEmpty.
  if (s.oscDocumentation.isEmpty()) s.oscDocumentation = oscDocumentationUrl();
  if (!s.quit) s.quit = [] { QCoreApplication::quit(); };
  return s;
}

}  // namespace quorvel
