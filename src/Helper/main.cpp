#include "Diagnostics/Logging.h"
#include "Helper/HelperOptions.h"
#include "SpeechServer/SpeechInputServer.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <thread>
#include <variant>

using namespace quorvel;

namespace {

// Serves until the parent is gone (status 0) or the server fails (status 1).
int serve(const HelperOptions& options) {
  SpeechInputServer server(options.port, options.parent, SpeechInputRecognizerFactory{});
  auto served = server.run();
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
  auto parsed = parseHelperCommandLine(argc, argv);
  if (auto* exit = std::get_if<HelperExit>(&parsed)) return exit->status;
  const auto options = std::get<HelperOptions>(parsed);

  // The main thread runs the event loop that recognisers may post to; the
  // server blocks its own thread until it ends.
  QCoreApplication app(argc, argv);
  int status = 0;
  std::thread serving([&] {
    status = serve(options);
    QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(); }, Qt::QueuedConnection);
  });
  QCoreApplication::exec();
  serving.join();
  return status;
}
