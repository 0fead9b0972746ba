#include "App/DisplayCheck.h"
#include "AudioUtility/AudioInputFinder.h"
#include "Data/AudioInputFinderWatcher.h"
#include "Data/DataController.h"
#include "Diagnostics/BundleInfo.h"
#include "Diagnostics/Logging.h"
#include "UI/Helpers/AppBundle.h"
#include "UI/Shell/AppDelegate.h"
#include "UI/Shell/LaunchArguments.h"
#include "UI/Shell/QuorvelApp.h"
#include "UI/Shell/ShellWindows.h"
#include "UI/Shell/SingleInstance.h"
#include "UI/Shell/TerminationSignals.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

constexpr const char* kVersion = "0.1.0";
constexpr const char* kBuildNumber = "1";

quorvel::DataControllerServices makeServices() {
  quorvel::DataControllerServices services;
  services.deviceWatch =
      std::make_unique<quorvel::AudioInputFinderWatcher>(std::make_unique<quorvel::AudioInputFinder>());
  return services;
}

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

}  // namespace

int main(int argc, char** argv) {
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
  quorvel::TerminationSignals terminationSignals;
  QObject::connect(&terminationSignals, &quorvel::TerminationSignals::terminationRequested, &app, [] { QApplication::quit(); });

  quorvel::QuorvelApp::Options options;
  options.settings = std::make_shared<QSettings>();
  options.makeDataControllerServices = makeServices;
  quorvel::QuorvelApp quorvel(std::move(options));

  QObject::connect(&instance, &quorvel::SingleInstance::argumentsReceived, &quorvel,
                   [&quorvel](const QStringList& forwarded, const QString& directory) {
                     if (auto* window = quorvel.windows().openMainWindow()) window->activateWindow();
                     openLaunchArguments(quorvel.delegate(), forwarded, directory);
                   });

  quorvel.launch();
  openLaunchArguments(quorvel.delegate(), arguments, workingDirectory);
  return QApplication::exec();
}
