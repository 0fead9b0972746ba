// Serves speech_input.SpeechInput like the helper, with behaviour chosen by the
// environment variable QUORVEL_FAKE_HELPER:
//   responses    "request <device> <index> <locale>" in progress, then "one two" in progress, then
//                "one two three" final; the call stays open until cancelled
//   burst        150 final transcriptions "r0".."r149", then stays open
//   end          one final transcription, then the call ends normally
//   shutdown     one transcription, then a shutdown with reason "microphone gone"
//   die          one transcription, then the process exits with status 4
//   stop         one transcription, then the process stops itself (SIGSTOP) and answers no more
//   exit         writes "leaving now" to stderr and exits with status 3 before serving
//   ignore-term  as responses, but SIGTERM is ignored
//   foreign      as responses, but for any caller and without the helper key: another program
//   idle         never listens; stays until ended
// Like the helper, it serves only a caller showing the client key it was started with, and
// answers with its helper key (see HelperKeys); "foreign" ignores both.
// Every mode first writes its arguments to stdout, a debug and a warning entry of its log and
// "fake helper ready" to stderr.
// A call that stays open sends keep-alives while it waits, as the helper does.
#include "SpeechRecognition/HelperKeys.h"
#include "speech_input.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

std::string mode() {
  const char* value = std::getenv("QUORVEL_FAKE_HELPER");
  return value ? value : "responses";
}

bool keyShown(const grpc::ServerContext& context) {
  const char* key = std::getenv(quorvel::HelperKeys::kClientVariable);
  return quorvel::HelperKeys::matches(context.client_metadata(), quorvel::HelperKeys::kClientHeader, key ? key : "");
}

speech_input::SpeechDataResponse transcription(const std::string& text, bool inProgress, double timestamp) {
  speech_input::SpeechDataResponse response;
  auto* t = response.mutable_transcription();
  t->set_text(text);
  t->set_in_progress(inProgress);
  t->set_timestamp(timestamp);
  return response;
}

void waitForCancel(grpc::ServerContext* context, grpc::ServerWriter<speech_input::SpeechDataResponse>* writer) {
  speech_input::SpeechDataResponse keepAlive;
  keepAlive.mutable_keep_alive();
  auto next = std::chrono::steady_clock::now();
  while (!context->IsCancelled()) {
    if (std::chrono::steady_clock::now() >= next) {
      writer->Write(keepAlive);
      next += std::chrono::milliseconds(400);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class Service final : public speech_input::SpeechInput::Service {
 public:
  grpc::Status SpeechData(grpc::ServerContext* context, const speech_input::SpeechDataRequest* request,
                          grpc::ServerWriter<speech_input::SpeechDataResponse>* writer) override {
    const auto m = mode();
    if (m != "foreign" && !keyShown(*context)) {
      return grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "not the process that started this helper");
    }
    if (m != "foreign") {
      const char* helperKey = std::getenv(quorvel::HelperKeys::kHelperVariable);
      context->AddInitialMetadata(quorvel::HelperKeys::kHelperHeader, helperKey ? helperKey : "");
    }
    if (m == "burst") {
      for (int i = 0; i < 150; ++i) writer->Write(transcription("r" + std::to_string(i), false, 1000 + i));
      waitForCancel(context, writer);
      return grpc::Status::OK;
    }
    const std::string echo = "request " + request->audio_device_identifier() + " " +
                             std::to_string(request->channel_index()) + " " + request->locale_identifier();
    if (m == "end") {
      writer->Write(transcription(echo, false, 1000));
      return grpc::Status::OK;
    }
    if (m == "shutdown") {
      writer->Write(transcription(echo, false, 1000));
      speech_input::SpeechDataResponse response;
      response.mutable_shutdown()->set_reason("microphone gone");
      writer->Write(response);
      return grpc::Status::OK;
    }
    if (m == "stop") {
      writer->Write(transcription(echo, false, 1000));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::raise(SIGSTOP);
      waitForCancel(context, writer);
      return grpc::Status::OK;
    }
    if (m == "killed") {  // as the kernel ends a process for lack of memory
      writer->Write(transcription(echo, false, 1000));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::raise(SIGKILL);
    }
    if (m == "die") {
      writer->Write(transcription(echo, false, 1000));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::_Exit(4);
    }
    writer->Write(transcription(echo, true, 1000));
    writer->Write(transcription("one two", true, 1000));
    writer->Write(transcription("one two three", false, 1000));
    waitForCancel(context, writer);
    return grpc::Status::OK;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A test that crashes must not leave its helpers behind.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::string port;
  std::string line = "args";
  for (int i = 1; i < argc; ++i) {
    line += std::string(" ") + argv[i];
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) port = argv[i + 1];
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "2026-01-02 03:04:05.678 debug [Speech Server] fake helper listens\n"
                       "2026-01-02 03:04:05.679 warning [Speech Server] fake helper warns\n");
  std::fprintf(stderr, "fake helper ready\n");
  const auto m = mode();
  if (m == "exit") {
    std::fprintf(stderr, "leaving now\n");
    return 3;
  }
  if (m == "ignore-term") std::signal(SIGTERM, SIG_IGN);
  if (m == "idle") {
    ::pause();
    return 0;
  }

  Service service;
  grpc::ServerBuilder builder;
  // Another process on the same port must make this one fail, not share the port.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.AddListeningPort("localhost:" + port, grpc::InsecureServerCredentials());
  builder.RegisterService(&service);
  auto server = builder.BuildAndStart();
  if (!server) return 1;
  server->Wait();
  return 0;
}
