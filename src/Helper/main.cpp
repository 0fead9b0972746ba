#include "CommonHelpers/ActorRuntime.h"
#include "CommonHelpers/DetachedThreads.h"
#include "Logging/Logging.h"
#include "Helper/HelperOptions.h"
#include "Helper/OutOfMemoryRank.h"
#include "Platform/Speech/SpeechModelCheck.h"
#include "SpeechRecognition/HelperKeys.h"
#include "SpeechRecognition/HelperProgram.h"
#include "SpeechRecognition/DeviceSpeechAudioSource.h"
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"
#include "SpeechRecognition/SpeechRecognizerFactory.h"
#include "SpeechServer/SpeechInputServer.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>
#include <variant>

using namespace quorvel;

namespace {

// Serves until the parent is gone (status 0) or the server fails (status 1, or the port-taken
// status when another program holds the port). `modelLoadThreads`: the threads of the model
// loads it runs, which may outlive it.
int serve(const HelperOptions& options, const std::optional<HelperKeys>& keys,
          std::shared_ptr<DetachedThreads>& modelLoadThreads) {
  ActorRuntime runtime(2);
  // Each call captures its device input on its own: the helper never shares a device's capture.
  const auto environment = SpeechRecognizerEnvironment::make(runtime, DeviceSpeechAudioSource::factory());
  modelLoadThreads = environment->modelLoadThreads;
  SpeechInputServer server(options.port, options.parent, options.speechEngine,
                           [environment](const SpeechEngine& engine) { return makeSpeechRecognizer(engine, environment); });
  if (keys) server.requireKeys(*keys);
  // A call whose model still loads ends at once; the load is left to the end of the process.
  server.beforeCallsEnd([environment] { environment->giveUpModelWork(); });
  auto served = server.run();
  if (!served && served.error().kind == SpeechInputServerError::Kind::portInUse) {
    // No failure of this program: the application starts another helper on another port.
    Logging::logger("Speech Server")->info("{}", served.error().description());
    return HelperProgram::kPortTakenStatus;
  }
  if (!served) {
    const auto description = served.error().description();
    Logging::logger("Speech Server")->error("Unhandled error from input server. {}", description);
    std::fprintf(stderr, "Error: %s\n", description.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A model check and a speech server alike: the kernel ends these before the program.
  OutOfMemoryRank::endThisFirst();
  // Asked to check a model: nothing else starts, and nothing runs at the end.
  if (const auto status = SpeechModelCheck::runIfAsked(argc, argv)) ::_exit(*status);
  auto parsed = parseHelperCommandLine(argc, argv);
  if (auto* exit = std::get_if<HelperExit>(&parsed)) return exit->status;
  const auto options = std::get<HelperOptions>(parsed);
  // Taken before any thread starts: the environment is not safe to change beside readers.
  const auto keys = HelperKeys::takeFromEnvironment();

  // The main thread runs the event loop that recognisers may post to; the
  // server blocks its own thread until it ends. The names match the
  // application's, so settings are read from the application's store.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
  QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("quorvel.com"));
  int status = 0;
  std::shared_ptr<DetachedThreads> modelLoadThreads;
  std::thread serving([&] {
    status = serve(options, keys, modelLoadThreads);
    QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(); }, Qt::QueuedConnection);
  });
  QCoreApplication::exec();
  serving.join();
  // A call that ended while its model loaded left the load running on a thread of its own.
  if (modelLoadThreads) modelLoadThreads->leaveProcessIfAnyRuns(status, *Logging::logger("Speech Server"), "model loads");
  return status;
}
