#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <spdlog/logger.h>

#include <functional>
#include <memory>

namespace quorvel {

class DataController;
class WindowRouter;

// Receives what the system delivers to the application as a whole: launch finished,
// termination, and links or files to open. Opens windows only through the window router.
// Holds the data controller and the router weakly. Main thread only.
class AppDelegate : public QObject {
  Q_OBJECT

 public:
  // Session configuration files.
  static inline const QString kConfigurationSuffix = QStringLiteral("qvconfig");

  explicit AppDelegate(QObject* parent = nullptr);

  void setReferences(DataController* dataController, WindowRouter* windowRouter);
  DataController* dataController() const;
  WindowRouter* windowRouter() const;

  void appDidFinishLaunching();
  // Saves and stops the helpers before returning (bounded by the data controller's
  // shut-down bound). Runs once; later calls only log.
  void appWillTerminate();

  // Only the first URL is handled: "quorvel:" links are deep links, everything else is a
  // document. Nothing is ever fetched from the network.
  void openUrls(const QList<QUrl>& urls);
  bool openFile(const QString& path);
  bool openFileWithoutUI(const QString& path);

  void handleDeepLink(const QUrl& url);
  // True when the file was taken as a session configuration (its import is queued).
  bool openDocument(const QUrl& url);
  bool importConfigurationFile(const QUrl& url);
  void showMainWindowIfNeeded();

 signals:
  // A queued import finished (successfully or not); for observers such as tests.
  void importFinished(bool succeeded);
  // The application should come to the front.
  void activationRequested();

 private:
  std::shared_ptr<spdlog::logger> log_;
  QPointer<DataController> dataController_;
  QPointer<WindowRouter> windowRouter_;
  bool terminated_ = false;
};

}  // namespace quorvel
