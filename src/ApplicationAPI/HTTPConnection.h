#pragma once

#include "ApplicationAPI/APIConnection.h"
#include "ApplicationAPI/APIConnectionContext.h"
#include "ApplicationAPI/EventStreamClient.h"
#include "ApplicationAPI/HTTPResponse.h"
#include "NetworkUtility/StrandClock.h"

#include <llhttp.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {

// One accepted HTTP/1.1 connection: parses requests with llhttp one at a time (a pipelined
// request waits until the previous answer is written), answers preflights itself, hands
// the rest to the router, and turns into an event stream or a WebSocket when asked.
// `Stream` is a TCP socket or a TLS stream over one; all its work runs on its strand.
template <typename Stream>
class HTTPConnection : public APIConnection,
                       public EventStreamClient,
                       public std::enable_shared_from_this<HTTPConnection<Stream>> {
 public:
  HTTPConnection(Stream stream, std::shared_ptr<const APIConnectionContext> context);
  ~HTTPConnection() override;

  // Registers with the context's registry and starts reading (after the TLS handshake).
  void start();
  void close() override;
  void send(std::shared_ptr<const std::string> text) override;

 private:
  enum class State { reading, answering, streaming, upgrading, closed };
  enum class Limit { none, headers, body, headerName, version, transferCoding };

  static int onMessageBegin(llhttp_t* parser);
  static int onURL(llhttp_t* parser, const char* at, std::size_t length);
  static int onHeaderField(llhttp_t* parser, const char* at, std::size_t length);
  static int onHeaderValue(llhttp_t* parser, const char* at, std::size_t length);
  static int onHeadersComplete(llhttp_t* parser);
  static int onBody(llhttp_t* parser, const char* at, std::size_t length);
  static int onMessageComplete(llhttp_t* parser);
  bool countHeaderBytes(std::size_t length);
  void finishHeader();

  // The request's whole read (idle included) starts again, after an answer.
  void armReadDeadline();
  // The headers' deadline starts, unless it runs already.
  void armHeaderDeadline();
  // The timer waits for the nearer of the two deadlines.
  void scheduleDeadline();
  void readMore();
  void parse();
  // Lets a request with a method the parser does not know reach the router (which answers
  // 405); false when the bytes do not start with a method token.
  bool standInForCustomMethod();
  void handleRequest();
  void answer(HTTPResponse response, bool keepAlive, const std::string& target);
  void writeResponse(HTTPResponse response, bool keepAlive);
  void startEventStream(HTTPResponse response, const std::string& target);
  void upgradeToWebSocket();
  void refuseMalformed(int status, std::string_view code, std::string message);
  // Answers a request whose Host names neither an address nor this machine, then closes.
  void refuseHost();
  // Answers 403 to a web page that is not the API's own while no key is asked for.
  void refuseOrigin();
  // `kind`: plain, resume reading after it, or close after it.
  void enqueue(std::shared_ptr<const std::string> bytes, int kind);
  void writeNext();
  void closeNow();
  void finish();

  Stream stream_;
  std::shared_ptr<const APIConnectionContext> context_;
  // The strand the stream's work runs on, where the deadline's alarm fires.
  ActorRuntime::Strand strand_;
  std::unique_ptr<StrandClock::Alarm> deadlineAlarm_;
  BootClock::time_point readDeadlineAt_{};
  // None (max) while no request's headers are coming in.
  BootClock::time_point headerDeadlineAt_ = BootClock::time_point::max();
  BootClock::time_point timerAt_{};
  // After an answer, until the next request's first byte (the first request counts from the accept).
  bool betweenRequests_ = false;
  bool deadlineWaiting_ = false;
  std::uint64_t registryId_ = 0;
  State state_ = State::reading;

  llhttp_t parser_{};
  llhttp_settings_t settings_{};
  std::array<char, 16 * 1024> readBuffer_{};
  std::string unparsed_;

  // The request being collected.
  std::string method_;
  // A method the parser does not know, read by hand and stood in for while parsing.
  std::optional<std::string> customMethod_;
  std::string target_;
  HTTPHeaders headers_;
  std::string field_;
  std::string value_;
  bool inValue_ = false;
  std::string body_;
  std::size_t headerBytes_ = 0;
  bool complete_ = false;
  bool upgrade_ = false;
  bool keepAlive_ = true;
  Limit limit_ = Limit::none;

  std::deque<std::pair<std::shared_ptr<const std::string>, int>> writes_;
  std::size_t queuedBytes_ = 0;
  bool writing_ = false;
  std::optional<std::string> streamId_;
  bool finished_ = false;
};

}  // namespace quorvel
