/*
 * Handles the application's launch, shutdown and requests to open links or files. Opened URLs
 * split two ways: deep links go to the window router, and other URLs are checked as local
 * documents, of which only configuration files are accepted. An accepted import runs in a later
 * turn of the event loop, ends with importFinished and, if no main window is visible, asks for
 * one. The data controller and router are supplied through setReferences, and each use checks that
 * they are present.
 */
#include "UI/Shell/AppDelegate.h"

#include "Data/DataController.h"
#include "Diagnostics/Crashes.h"
#include "Logging/Logging.h"
#include "UI/Shell/WindowManager.h"
#include "UI/Shell/WindowRouter.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quorvel {

AppDelegate::AppDelegate(QObject* parent) : QObject(parent), log_(Logging::logger("App")) {}

void AppDelegate::setReferences(DataController* dataController, WindowRouter* windowRouter) {
  dataController_ = dataController;
  windowRouter_ = windowRouter;
}

DataController* AppDelegate::dataController() const { return dataController_.data(); }
WindowRouter* AppDelegate::windowRouter() const { return windowRouter_.data(); }

void AppDelegate::appDidFinishLaunching() { log_->info("App did finish launching"); }

// The steps after the guard run once, however often this is called. Their order matters: pending
// edits are applied first, then the data controller shuts down, and the log is flushed last so
// that it includes the closing message.
void AppDelegate::appWillTerminate() {
  log_->info("App will terminate");
  Crashes::report(Crashes::Function{});
  if (terminated_) return;
  // Set before the work starts, so a second call made during shutdown returns at once.
  terminated_ = true;
  // A field still being typed in (a password, a port) is applied as leaving it would, before the last save.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  if (dataController_) dataController_->prepareForShutdown();
  log_->info("Shutdown finished");
  Logging::flushAll();
}

// Handles the first URL and ignores any others in the list.
void AppDelegate::openUrls(const QList<QUrl>& urls) {
  log_->debug("Open urls…");
  if (urls.isEmpty()) return;
  const QUrl& url = urls.first();
  if (url.scheme() == QLatin1String("quorvel")) handleDeepLink(url);
  else openDocument(url);
}

bool AppDelegate::openFile(const QString& path) {
  log_->debug("Open file…");
  return openDocument(QUrl::fromLocalFile(path));
}

// Always declines, whatever the path.
bool AppDelegate::openFileWithoutUI(const QString&) {
  log_->debug("Open file without UI…");
  return false;
}

// The host part selects the action: a link with the host "settings" requests the general settings
// tab. Any other host is logged as an error and changes nothing.
void AppDelegate::handleDeepLink(const QUrl& url) {
  log_->info("Received deep link: {}", url.toString(QUrl::FullyEncoded).toStdString());
  const QString host = url.host(QUrl::FullyDecoded);
  if (host == QLatin1String("settings")) {
    if (windowRouter_) windowRouter_->setRequestedSettingsTab(WindowRouter::kGeneralSettingsTab);
    return;
  }
  log_->error("Unsupported URL host: {}", host.isEmpty() ? std::string("nil") : host.toStdString());
}

bool AppDelegate::openDocument(const QUrl& url) {
  QUrl local = url;
  // A URL without a scheme is taken as a plain path, so "/tmp/a" becomes a file URL before the
  // checks below.
  if (url.scheme().isEmpty()) local = QUrl::fromLocalFile(url.path());
  if (!local.isLocalFile() || !(local.host().isEmpty() || local.host() == QLatin1String("localhost"))) {
    log_->debug("Rejected a document that is not a local file: {}", url.toString(QUrl::FullyEncoded).toStdString());
    return false;
  }
  const QFileInfo file(local.path());
  // A directory exists but is not a file, so it is turned away here as well.
  if (!file.exists() || !file.isFile() || !file.isReadable()) {
    log_->debug("Could not determine file type for {}", file.filePath().toStdString());
    return false;
  }
  // The suffix is what follows the last dot, compared without regard to case. The MIME type found
  // further down serves the log message and does not affect the result.
  if (file.suffix().compare(kConfigurationSuffix, Qt::CaseInsensitive) == 0) {
    return importConfigurationFile(QUrl::fromLocalFile(file.absoluteFilePath()));
  }
  const auto type = QMimeDatabase().mimeTypeForFile(file);
  log_->debug("Rejected file type: {}", type.name().toStdString());
  return false;
}

// Returning true means that the import was queued, not that it succeeded; the outcome comes with
// importFinished. The timer is bound to this object, so a queued import is dropped if the delegate
// is destroyed first.
bool AppDelegate::importConfigurationFile(const QUrl& url) {
  log_->debug("Will attempt to load Quorvel session configuration from {}.", url.toString().toStdString());
  QTimer::singleShot(0, this, [this, url] {
    log_->debug("Will attempt a coordinated file read for a quorvel document from {}.", url.toString().toStdString());
    if (dataController_) {
      // The data controller applies the import in later turns: look at the windows after it.
      const auto imported = dataController_->importConfiguration(url.toLocalFile(), [self = QPointer(this)] {
        if (!self) return;
        self->showMainWindowIfNeeded();
        emit self->importFinished(true);
      });
      // A read error is known at once and reported here; success is reported from the callback
      // instead.
      if (!imported) {
        log_->debug("File coordination read error: {}", imported.error().description().toStdString());
        log_->error("Error reading Quorvel document: {}", imported.error().description().toStdString());
        emit importFinished(false);
      }
      return;
    }
    QTimer::singleShot(0, this, [this] {
      showMainWindowIfNeeded();
      emit importFinished(true);
    });
  });
  return true;
}

void AppDelegate::showMainWindowIfNeeded() {
  if (WindowManager::hasVisibleMainWindow()) return;
  log_->debug("No visible main windows found after configuration import, requesting main window");
  if (!dataController_) return;
  // The window to show is recorded before the signal is emitted, so a directly connected receiver
  // already finds it in the router.
  if (windowRouter_) windowRouter_->setRequestedWindowID(dataController_->configuration().id());
  emit activationRequested();
}

}  // namespace quorvel

#include "moc_AppDelegate.cpp"
