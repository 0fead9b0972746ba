/*
 * Serves one client connection: bytes read from the stream pass through llhttp, whose callbacks
 * gather one request, which is then checked, routed and answered. After the answer the connection
 * reads the next request or closes; it may also become an event stream or hand its socket to a
 * WebSocketSession. state_ decides what a completion handler may still do and is changed on the
 * connection's strand, so answers from other threads are posted there first. Pending reads and
 * writes hold a shared pointer, while alarms and pending answers hold weak ones and do not keep
 * the connection alive.
 */
#include "ApplicationAPI/HTTPConnection.h"

#include "ApplicationAPI/APIKeyComparison.h"
#include "ApplicationAPI/HostHeaderCheck.h"
#include "ApplicationAPI/InMemoryStream.h"
#include "ApplicationAPI/PeerAddress.h"
#include "ApplicationAPI/WebSocketSession.h"

#include <QUuid>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace quorvel {

namespace {

namespace beast = boost::beast;
using TcpStream = boost::asio::ip::tcp::socket;
using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

// What writeNext() does once the bytes are out: go on with the queue, return to reading the next
// request, or close. 100 Continue uses plainWrite, since its request is still being read.
enum WriteKind { plainWrite = 0, resumeAfterWrite = 1, closeAfterWrite = 2 };

// Applies to streaming connections only and counts the message being written too: 8388608 queued
// bytes are allowed, one more closes the connection.
constexpr std::size_t kMaxQueuedStreamBytes = 8 * 1024 * 1024;

// The connection whose request this thread is routing, so that an answer given during
// route() itself is known to be on that connection's strand.
thread_local const void* routingNow = nullptr;

// Accepted sockets run on a strand of the server's loop; an in-memory stream's loop runs on one thread.
template <typename Stream>
ActorRuntime::Strand strandOf(Stream& stream) {
  auto executor = beast::get_lowest_layer(stream).get_executor();
  if constexpr (std::is_same_v<decltype(executor), ActorRuntime::Executor>) {
    return boost::asio::make_strand(executor);
  } else {
    // The socket's executor is type-erased; target() gives null when it holds something other than
    // this strand type, and the constructor then throws.
    const auto* strand = executor.template target<ActorRuntime::Strand>();
    if (!strand) throw std::logic_error("an API connection's socket must run on a strand of an io_context");
    return *strand;
  }
}

HTTPResponse tooManyStreams(std::size_t bound) {
  return HTTPResponse::tooBusy("Too many event streams and WebSockets from one address: the local API serves at most " +
                               std::to_string(bound) + " at once. Close some or try again later.");
}

std::string newConnectionId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// A token is printable ASCII without spaces or the listed separators; empty text is none. It
// checks request header names and custom methods as well as the names of the headers sent.
bool isToken(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 127 && std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
  });
}

bool isFieldValue(std::string_view s) {
  // These three could end the header early and start a line of their own.
  return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Chunked is the only transfer coding served; a body in any other would be read as its coded bytes.
bool onlyChunkedCoding(const HTTPHeaders& headers) {
  // Each header may hold a comma-separated list: "gzip, chunked" is refused at "gzip", while empty
  // entries, as in "chunked,", are skipped. With no such header the answer is true.
  for (const std::string& list : headers.values("Transfer-Encoding")) {
    std::size_t start = 0;
    while (start <= list.size()) {
      const std::size_t comma = std::min(list.find(',', start), list.size());
      std::string coding = list.substr(start, comma - start);
      coding.erase(0, coding.find_first_not_of(" \t"));
      coding.erase(coding.find_last_not_of(" \t") + 1);
      std::transform(coding.begin(), coding.end(), coding.begin(), [](unsigned char c) { return std::tolower(c); });
      if (!coding.empty() && coding != "chunked") return false;
      start = comma + 1;
    }
  }
  return true;
}

// Only `list` is lowered, so `token` must be given in lower case.
bool containsTokenIgnoringCase(std::string_view list, std::string_view token) {
  std::string lower(list);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find(token) != std::string::npos;
}

bool headersValid(const HTTPResponse& response) {
  return std::all_of(response.headers.begin(), response.headers.end(),
                     [](const HTTPHeader& h) { return isToken(h.name) && isFieldValue(h.value); });
}

}  // namespace

template <typename Stream>
HTTPConnection<Stream>::HTTPConnection(Stream stream, std::shared_ptr<const APIConnectionContext> context)
    : stream_(std::move(stream)), context_(std::move(context)), strand_(strandOf(stream_)) {
  llhttp_settings_init(&settings_);
  settings_.on_message_begin = &HTTPConnection::onMessageBegin;
  settings_.on_url = &HTTPConnection::onURL;
  settings_.on_header_field = &HTTPConnection::onHeaderField;
  settings_.on_header_value = &HTTPConnection::onHeaderValue;
  settings_.on_headers_complete = &HTTPConnection::onHeadersComplete;
  settings_.on_body = &HTTPConnection::onBody;
  settings_.on_message_complete = &HTTPConnection::onMessageComplete;
  llhttp_init(&parser_, HTTP_REQUEST, &settings_);
  // The callbacks are static and find their connection through this pointer, so the object must
  // stay at its address; llhttp_reset() keeps the pointer.
  parser_.data = this;
}

template <typename Stream>
HTTPConnection<Stream>::~HTTPConnection() = default;

// Needs a shared pointer to the connection to exist already, so it cannot be part of the
// constructor. The registry entry is made before the first read, because closing uses registryId_.
template <typename Stream>
void HTTPConnection<Stream>::start() {
  registryId_ = context_->registry->add(this->shared_from_this(), peerAddressOf(stream_));
  auto self = this->shared_from_this();
  boost::asio::dispatch(stream_.get_executor(), [self] {
    self->armReadDeadline();
    // The first request's headers are counted from the accept, the TLS handshake included.
    self->armHeaderDeadline();
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      self->stream_.async_handshake(boost::asio::ssl::stream_base::server, [self](beast::error_code ec) {
        if (ec) return self->closeNow();
        self->parse();
      });
    } else {
      self->parse();
    }
  });
}

// --- llhttp callbacks ---

template <typename Stream>
int HTTPConnection<Stream>::onMessageBegin(llhttp_t* parser) {
  // customMethod_ is left alone: standInForCustomMethod() sets it just before the parser starts
  // over and calls this.
  auto* self = static_cast<HTTPConnection*>(parser->data);
  self->method_.clear();
  self->target_.clear();
  self->headers_ = {};
  self->field_.clear();
  self->value_.clear();
  self->inValue_ = false;
  self->body_.clear();
  self->headerBytes_ = 0;
  self->complete_ = false;
  self->upgrade_ = false;
  self->limit_ = Limit::none;
  return 0;
}

// Adds up the lengths of the target, header names and values over the whole request; a total equal
// to the limit still passes. On false, limit_ tells parse() which refusal to send, and the
// callback returns -1 to stop the parser.
template <typename Stream>
bool HTTPConnection<Stream>::countHeaderBytes(std::size_t length) {
  headerBytes_ += length;
  if (headerBytes_ <= context_->router->configuration().maxHeaderBytes) return true;
  limit_ = Limit::headers;
  return false;
}

template <typename Stream>
int HTTPConnection<Stream>::onURL(llhttp_t* parser, const char* at, std::size_t length) {
  auto* self = static_cast<HTTPConnection*>(parser->data);
  if (!self->countHeaderBytes(length)) return -1;
  self->target_.append(at, length);
  return 0;
}

// Runs when the next name starts or the headers end, because a name or value may arrive in several
// pieces and is only then known to be whole.
template <typename Stream>
void HTTPConnection<Stream>::finishHeader() {
  headers_.add(std::move(field_), std::move(value_));
  field_.clear();
  value_.clear();
  inValue_ = false;
}

template <typename Stream>
int HTTPConnection<Stream>::onHeaderField(llhttp_t* parser, const char* at, std::size_t length) {
  auto* self = static_cast<HTTPConnection*>(parser->data);
  if (!self->countHeaderBytes(length)) return -1;
  // A name that ends where a read ended comes with an empty last piece.
  if (length == 0) return 0;
  // The parser lets "Name :" through; a proxy in front might read such a header differently.
  if (!isToken(std::string_view(at, length))) {
    self->limit_ = Limit::headerName;
    return -1;
  }
  if (self->inValue_) self->finishHeader();
  self->field_.append(at, length);
  return 0;
}

template <typename Stream>
int HTTPConnection<Stream>::onHeaderValue(llhttp_t* parser, const char* at, std::size_t length) {
  auto* self = static_cast<HTTPConnection*>(parser->data);
  if (!self->countHeaderBytes(length)) return -1;
  // An empty piece counts too: without the mark, the next name would be appended to this one.
  self->inValue_ = true;
  self->value_.append(at, length);
  return 0;
}

template <typename Stream>
int HTTPConnection<Stream>::onHeadersComplete(llhttp_t* parser) {
  auto* self = static_cast<HTTPConnection*>(parser->data);
  if (!self->field_.empty() || self->inValue_) self->finishHeader();
  // From here only the read deadline runs, which covers the body as well.
  self->headerDeadlineAt_ = BootClock::time_point::max();
  if (!(parser->http_major == 1 && (parser->http_minor == 0 || parser->http_minor == 1))) {
    self->limit_ = Limit::version;
    return -1;
  }
  if (!onlyChunkedCoding(self->headers_)) {
    self->limit_ = Limit::transferCoding;
    return -1;
  }
  // exchange() clears the real name, so that a later request on the connection does not inherit
  // it.
  self->method_ = self->customMethod_ ? *std::exchange(self->customMethod_, std::nullopt)
                                      : llhttp_method_name(static_cast<llhttp_method_t>(llhttp_get_method(parser)));
  // A declared length over the limit is refused before 100 Continue could invite the body; a
  // chunked body declares none and is counted in onBody().
  if ((parser->flags & F_CONTENT_LENGTH) &&
      parser->content_length > self->context_->router->configuration().maxBodyBytes) {
    self->limit_ = Limit::body;
    return -1;
  }
  // Clients that wait for leave to send their body get it at once.
  if (parser->http_major == 1 && parser->http_minor == 1) {
    if (const auto expect = self->headers_.first("Expect"); expect && containsTokenIgnoringCase(*expect, "100-continue")) {
      self->enqueue(std::make_shared<const std::string>("HTTP/1.1 100 Continue\r\n\r\n"), plainWrite);
    }
  }
  return 0;
}

template <typename Stream>
int HTTPConnection<Stream>::onBody(llhttp_t* parser, const char* at, std::size_t length) {
  auto* self = static_cast<HTTPConnection*>(parser->data);
  if (self->body_.size() + length > self->context_->router->configuration().maxBodyBytes) {
    self->limit_ = Limit::body;
    return -1;
  }
  self->body_.append(at, length);
  return 0;
}

template <typename Stream>
int HTTPConnection<Stream>::onMessageComplete(llhttp_t* parser) {
  auto* self = static_cast<HTTPConnection*>(parser->data);
  self->complete_ = true;
  self->upgrade_ = llhttp_get_upgrade(parser) != 0;
  self->keepAlive_ = llhttp_should_keep_alive(parser) != 0;
  // Hold any pipelined request until this one is answered.
  return HPE_PAUSED;
}

// --- reading and parsing ---

template <typename Stream>
void HTTPConnection<Stream>::armReadDeadline() {
  // Moving a deadline later is a time stamp; the alarm itself runs on and is set again only
  // when it fires early, so a fast run of requests costs no alarm work each.
  readDeadlineAt_ = context_->clock->now() + context_->router->configuration().requestReadTimeout;
  // Reached at the start and after an answer that keeps the connection, not for each read, so the
  // time covers the wait for a request and all of its bytes.
  scheduleDeadline();
}

template <typename Stream>
void HTTPConnection<Stream>::armHeaderDeadline() {
  // A deadline already set stays: further header bytes do not move it.
  if (headerDeadlineAt_ != BootClock::time_point::max()) return;
  headerDeadlineAt_ = context_->clock->now() + context_->router->configuration().requestHeaderTimeout;
  scheduleDeadline();
}

template <typename Stream>
void HTTPConnection<Stream>::scheduleDeadline() {
  const auto due = std::min(readDeadlineAt_, headerDeadlineAt_);
  // An alarm that fires too early is enough. With one set for second 10 and the deadline moved to
  // second 30, it fires at 10, finds time left and is set again for 30.
  if (deadlineWaiting_ && timerAt_ <= due) return;
  // A nearer deadline replaces the alarm (dropping the old one cancels it).
  deadlineWaiting_ = true;
  timerAt_ = due;
  std::weak_ptr<HTTPConnection> weak = this->shared_from_this();
  deadlineAlarm_ = context_->clock->arm(strand_, due, [weak] {
    const auto self = weak.lock();
    if (!self) return;
    self->deadlineWaiting_ = false;
    // While answering or streaming there is no deadline; the return to reading arms a new one.
    if (self->state_ != State::reading) return;
    if (self->context_->clock->now() < std::min(self->readDeadlineAt_, self->headerDeadlineAt_)) {
      return self->scheduleDeadline();
    }
    self->closeNow();
  });
}

template <typename Stream>
void HTTPConnection<Stream>::readMore() {
  // Called while reading or streaming only: during an answer no read is pending, so a client that
  // leaves is noticed by the write or after it.
  auto self = this->shared_from_this();
  stream_.async_read_some(boost::asio::buffer(readBuffer_), [self](beast::error_code ec, std::size_t n) {
    if (ec || self->state_ == State::closed) return self->closeNow();
    if (self->state_ == State::streaming) return self->readMore();  // only watching for the close
    // The first byte of a request starts its headers' deadline.
    if (n > 0 && std::exchange(self->betweenRequests_, false)) self->armHeaderDeadline();
    self->unparsed_.append(self->readBuffer_.data(), n);
    self->parse();
  });
}

// Feeds unparsed_ to llhttp until a request is complete, an error is answered, or the bytes run
// out and another read starts. The callbacks do not refuse a request themselves: they return -1
// with limit_ set, and the switch below picks the status.
template <typename Stream>
void HTTPConnection<Stream>::parse() {
  while (state_ == State::reading) {
    if (unparsed_.empty()) return readMore();
    const char* begin = unparsed_.data();
    const llhttp_errno_t error = llhttp_execute(&parser_, begin, unparsed_.size());
    if (error == HPE_OK) {
      unparsed_.clear();
      continue;
    }
    if (error == HPE_PAUSED || error == HPE_PAUSED_UPGRADE) {
      const char* stop = llhttp_get_error_pos(&parser_);
      // The parser stops inside the buffer when the next request was sent along: with 300 bytes
      // and a stop at 200, the last 100 stay in unparsed_ until the answer is written.
      const std::size_t used = stop && stop >= begin ? static_cast<std::size_t>(stop - begin) : unparsed_.size();
      unparsed_.erase(0, std::min(used, unparsed_.size()));
      // Without this the next llhttp_execute() would return the pause again; resuming parses
      // nothing by itself.
      if (error == HPE_PAUSED) llhttp_resume(&parser_);
      if (complete_) return handleRequest();
      continue;
    }
    if (error == HPE_INVALID_METHOD && standInForCustomMethod()) continue;
    switch (limit_) {
      case Limit::headers:
        return refuseMalformed(431, "REQUEST_HEADER_FIELDS_TOO_LARGE", "Request headers are too large");
      case Limit::body:
        return refuseMalformed(413, "PAYLOAD_TOO_LARGE", "Request body is too large");
      case Limit::headerName:
        return refuseMalformed(400, "BAD_REQUEST",
                               "Malformed HTTP request: a header name holds a space or another character "
                               "that is not allowed there");
      case Limit::version:
        return refuseMalformed(505, "HTTP_VERSION_NOT_SUPPORTED",
                               "Only HTTP/1.0 and HTTP/1.1 are served");
      case Limit::transferCoding:
        return refuseMalformed(501, "NOT_IMPLEMENTED", "Only the chunked transfer coding is served");
      case Limit::none:
        return refuseMalformed(400, "BAD_REQUEST",
                               std::string("Malformed HTTP request: ") + llhttp_get_error_reason(&parser_));
    }
  }
}

// llhttp refuses methods it does not know. The real name is kept in customMethod_, its bytes are
// replaced, and the reset parser reads the request line again: "BREW /a" is parsed as "PURGE /a",
// and onHeadersComplete() puts BREW back. A name that is too long, is no token or has no space
// after it in the bytes at hand gives false, and parse() goes on to refuse the request.
template <typename Stream>
bool HTTPConnection<Stream>::standInForCustomMethod() {
  constexpr std::size_t kMaxMethod = 32;
  // A method the parser knows, never routed to anything, holds the place of the real one.
  constexpr std::string_view kStandIn = "PURGE";
  const std::size_t space = unparsed_.find(' ');
  if (space == std::string::npos || space == 0 || space > kMaxMethod) return false;
  if (!isToken(std::string_view(unparsed_).substr(0, space))) return false;
  customMethod_ = unparsed_.substr(0, space);
  unparsed_.replace(0, space, kStandIn);
  llhttp_reset(&parser_);
  return true;
}

// After an error the parser cannot tell where the next request starts, so the connection closes
// once this answer is written. Leaving State::reading also keeps the read deadline from cutting
// the answer off.
template <typename Stream>
void HTTPConnection<Stream>::refuseMalformed(int status, std::string_view code, std::string message) {
  state_ = State::answering;
  writeResponse(HTTPResponse::error(status, code, message), false);
}

template <typename Stream>
void HTTPConnection<Stream>::refuseHost() {
  HTTPResponse response = HostHeaderCheck::refusal();
  if (context_->onRequest) context_->onRequest(method_, APIRouter::redactedTarget(target_), response.status);
  writeResponse(std::move(response), false);
}

// Unlike the host refusal this keeps the connection when the request allowed it, except for an
// upgrade, whose following bytes are not HTTP.
template <typename Stream>
void HTTPConnection<Stream>::refuseOrigin() {
  HTTPResponse response = OriginCheck::refusal();
  if (upgrade_) keepAlive_ = false;
  if (context_->onRequest) context_->onRequest(method_, APIRouter::redactedTarget(target_), response.status);
  writeResponse(std::move(response), keepAlive_);
}

// --- requests ---

template <typename Stream>
void HTTPConnection<Stream>::handleRequest() {
  // Answering: the read deadline no longer applies (its timer ends quietly when it fires).
  state_ = State::answering;
  complete_ = false;
  // Before anything else, upgrades and event streams included: a request that names another
  // host reached us through a borrowed name and must not be served.
  if (!context_->hostCheck.accepts(headers_.values("Host"),
                                   llhttp_get_http_major(&parser_) == 1 && llhttp_get_http_minor(&parser_) == 0)) {
    return refuseHost();
  }
  // Without a key, a web page elsewhere could read and drive everything: only the API's own
  // pages may, upgrades and pre-flight requests included. Clients that send no Origin
  // (scripts, controllers) are not web pages.
  if (!context_->router->configuration().apiKey) {
    if (const auto origin = headers_.first("Origin");
        origin && !context_->originCheck.isOwn(*origin, headers_.first("Host").value_or(""))) {
      return refuseOrigin();
    }
  }
  if (upgrade_) {
    const auto upgrade = headers_.first("Upgrade");
    if (upgrade && containsTokenIgnoringCase(*upgrade, "websocket")) return upgradeToWebSocket();
    keepAlive_ = false;  // nothing after an upgrade request is HTTP any more
  }
  const bool keepAlive = keepAlive_;
  const std::optional<std::string> origin = headers_.first("Origin");
  const auto& router = context_->router;

  // Browsers send a pre-flight without credentials, so it is answered here and never reaches
  // route().
  if (method_ == "OPTIONS") {
    HTTPResponse preflight;
    preflight.status = 204;
    preflight.headers = router->corsHeaders(origin);
    preflight.headers.replaceOrAdd("Content-Length", "0");
    if (context_->onRequest) context_->onRequest(method_, APIRouter::redactedTarget(target_), preflight.status);
    return answer(std::move(preflight), keepAlive, target_);
  }

  // The headers and body move into the request, which is why `origin` was copied above; method_
  // and target_ are copied and stay usable.
  APIRequest request{method_, target_, std::move(headers_), std::move(body_)};
  headers_ = {};
  body_.clear();
  // Only loop-free state goes into the reply: it may be held elsewhere after the server is gone.
  std::weak_ptr<HTTPConnection> weak = this->shared_from_this();
  auto gate = context_->gate;
  auto onRequest = context_->onRequest;
  auto registry = context_->registry;
  routingNow = this;
  // The reply may come during route() or later from another thread, even after the connection is
  // gone. Counting the stream and calling onRequest therefore use the captured copies, and only
  // the write needs the connection.
  router->route(request, [weak, gate, onRequest, router, registry, keepAlive = keepAlive, registryId = registryId_,
                          streamBound = context_->streamBoundPerAddress, method = request.method,
                          target = request.target, origin](HTTPResponse response) mutable {
    // A stream over the bound turns into an ordinary error answer before the CORS headers are
    // added, so that a web page can read the refusal.
    if (response.isStreamingResponse && !registry->becomeStream(registryId, streamBound)) {
      response = tooManyStreams(streamBound);
      keepAlive = false;
    }
    for (const auto& h : router->corsHeaders(origin)) response.headers.replaceOrAdd(h.name, h.value);
    if (onRequest) onRequest(method, APIRouter::redactedTarget(target), response.status);
    auto self = weak.lock();
    if (!self) return;
    // Answered at once, inside route() on this connection's strand: written without a hop.
    if (routingNow == self.get()) return self->answer(std::move(response), keepAlive, target);
    // From another thread: straight onto the connection's strand, while the loops exist.
    const auto executor = self->stream_.get_executor();
    // Dropped before posting, so that this thread does not keep the connection alive while the
    // answer waits.
    self.reset();
    gate->post(executor, [weak, response = std::move(response), keepAlive, target]() mutable {
      if (auto connection = weak.lock()) connection->answer(std::move(response), keepAlive, target);
    });
  });
  // Left set, a later answer on this thread would be taken for one given inside route(), though it
  // may run off the strand.
  routingNow = nullptr;
}

// Both ways an answer comes in end here. One that arrives after the connection closed finds
// another state and is dropped.
template <typename Stream>
void HTTPConnection<Stream>::answer(HTTPResponse response, bool keepAlive, const std::string& target) {
  if (state_ != State::answering) return;
  if (response.isStreamingResponse) return startEventStream(std::move(response), target);
  writeResponse(std::move(response), keepAlive);
}

template <typename Stream>
void HTTPConnection<Stream>::writeResponse(HTTPResponse response, bool keepAlive) {
  // Replaced as a whole: a header with a line break would change how the client reads the rest.
  if (!headersValid(response)) {
    response = HTTPResponse::error(500, "INTERNAL_ERROR", "Response headers are not valid");
  }
  // A server on its way down closes every connection after the answer in hand.
  if (*context_->stopping) keepAlive = false;
  enqueue(std::make_shared<const std::string>(response.encodedForWire(keepAlive)),
          keepAlive ? resumeAfterWrite : closeAfterWrite);
}

template <typename Stream>
void HTTPConnection<Stream>::startEventStream(HTTPResponse response, const std::string& target) {
  // send() drops messages unless the state is streaming, so this comes before addConnection(). The
  // head is queued before that call too, so that no event goes out ahead of it.
  state_ = State::streaming;
  enqueue(std::make_shared<const std::string>(response.encodedHead()), plainWrite);
  const auto query = APIRouter::parseQuery(target).second;
  std::optional<std::string> filter;
  if (auto it = query.find("channelId"); it != query.end()) filter = it->second;
  streamId_ = newConnectionId();
  context_->sseManager->addConnection(*streamId_, std::weak_ptr<EventStreamClient>(this->shared_from_this()),
                                      std::move(filter));
  readMore();
}

// Checks the path, then the key, then the stream bound, and only a request that passes all three
// gives up its socket. The bound comes last because becomeStream() changes the registry, which a
// request with a wrong key must not do.
template <typename Stream>
void HTTPConnection<Stream>::upgradeToWebSocket() {
  const auto [path, query] = APIRouter::parseQuery(target_);
  bool accepted = path == "/api/v1/ws";
  std::optional<HTTPResponse> refusal;
  if (accepted && context_->router->configuration().apiKey) {
    const std::string& key = *context_->router->configuration().apiKey;
    // An Authorization header decides alone: with a wrong one, a right "key" in the query is not
    // looked at. Browser WebSockets cannot set this header, so they need the query form.
    if (const auto authorization = headers_.first("Authorization")) {
      constexpr std::string_view kPrefix = "Bearer ";
      accepted = std::string_view(*authorization).substr(0, kPrefix.size()) == kPrefix &&
                 APIKeyComparison::matches(std::string_view(*authorization).substr(kPrefix.size()), key);
    } else {
      const auto it = query.find("key");
      accepted = it != query.end() && APIKeyComparison::matches(it->second, key);
    }
  }
  if (!accepted) {
    // The router words the refusal of a wrong key; the fixed 401 is used when it returns none.
    refusal = path != "/api/v1/ws" ? HTTPResponse::resourceNotFound()
                                   : context_->router->authenticate(headers_).value_or(
                                         HTTPResponse::error(401, "UNAUTHORIZED", "Invalid API key."));
  } else if (!context_->registry->becomeStream(registryId_, context_->streamBoundPerAddress)) {
    refusal = tooManyStreams(context_->streamBoundPerAddress);
  }
  // A refused upgrade gets the usual error answer; nothing after it is HTTP, so it closes.
  if (refusal) {
    keepAlive_ = false;
    if (context_->onRequest) context_->onRequest(method_, APIRouter::redactedTarget(target_), refusal->status);
    return writeResponse(std::move(*refusal), false);
  }

  beast::http::request<beast::http::empty_body> request;
  request.method_string(method_);
  request.target(target_);
  // Beast writes versions as one number: HTTP/1.1 is 11.
  request.version(llhttp_get_http_major(&parser_) * 10 + llhttp_get_http_minor(&parser_));
  for (const auto& h : headers_) request.insert(h.name, h.value);

  // The socket moves away below; this state keeps writeNext() and closeNow() from touching what is
  // left of stream_.
  state_ = State::upgrading;
  deadlineAlarm_.reset();
  deadlineWaiting_ = false;
  auto session =
      std::make_shared<WebSocketSession<Stream>>(std::move(stream_), context_, newConnectionId());
  // The session takes this connection's place (and its count as a stream) in the registry.
  session->start(std::move(request), std::exchange(registryId_, 0));
  // registryId_ is 0 by now, so the session's entry is not the one removed.
  finish();
}

// --- writing and closing ---

template <typename Stream>
void HTTPConnection<Stream>::send(std::shared_ptr<const std::string> text) {
  auto self = this->shared_from_this();
  // Runs at once when already on the strand and is queued there otherwise. Messages for a
  // connection that has closed are dropped.
  boost::asio::dispatch(stream_.get_executor(), [self, text = std::move(text)]() mutable {
    if (self->state_ == State::streaming) self->enqueue(std::move(text), plainWrite);
  });
}

template <typename Stream>
void HTTPConnection<Stream>::enqueue(std::shared_ptr<const std::string> bytes, int kind) {
  // A stream client that stops reading is let go rather than buffered without end.
  if (kind == plainWrite && state_ == State::streaming && queuedBytes_ + bytes->size() > kMaxQueuedStreamBytes) {
    return closeNow();
  }
  queuedBytes_ += bytes->size();
  writes_.emplace_back(std::move(bytes), kind);
  writeNext();
}

template <typename Stream>
void HTTPConnection<Stream>::writeNext() {
  // One write at a time: a second async_write() on the same stream could mix its bytes with the
  // first. A call while one is running does nothing, as its handler goes on with the queue.
  if (writing_ || writes_.empty() || state_ == State::closed || state_ == State::upgrading) return;
  writing_ = true;
  auto self = this->shared_from_this();
  // The queue holds the bytes until the handler runs; asio keeps only a pointer to them.
  boost::asio::async_write(stream_, boost::asio::buffer(*writes_.front().first),
                           [self](beast::error_code ec, std::size_t) {
                             self->writing_ = false;
                             // closeNow() may have emptied the queue while this write was under
                             // way.
                             if (self->writes_.empty()) return;
                             const int kind = self->writes_.front().second;
                             self->queuedBytes_ -= self->writes_.front().first->size();
                             self->writes_.pop_front();
                             if (ec || kind == closeAfterWrite) return self->closeNow();
                             if (kind == resumeAfterWrite && self->state_ == State::answering) {
                               self->state_ = State::reading;
                               self->armReadDeadline();
                               self->betweenRequests_ = true;
                               // A request sent on before this answer has already begun.
                               if (!self->unparsed_.empty() && std::exchange(self->betweenRequests_, false)) {
                                 self->armHeaderDeadline();
                               }
                               // This may handle a pipelined request at once and queue its answer;
                               // the writeNext() below then finds writing_ set or the queue empty.
                               self->parse();
                             }
                             self->writeNext();
                           });
}

template <typename Stream>
void HTTPConnection<Stream>::close() {
  auto self = this->shared_from_this();
  // Posted even when already on the strand, so closeNow() never runs inside the caller.
  boost::asio::post(stream_.get_executor(), [self] { self->closeNow(); });
}

// May be called more than once: the state makes a second call skip the socket, and finished_ ends
// finish() early. The lowest layer is closed directly, so a TLS client gets no closing handshake.
template <typename Stream>
void HTTPConnection<Stream>::closeNow() {
  deadlineAlarm_.reset();
  deadlineWaiting_ = false;
  if (state_ != State::closed && state_ != State::upgrading) {
    state_ = State::closed;
    writes_.clear();
    queuedBytes_ = 0;
    beast::error_code ignored;
    beast::get_lowest_layer(stream_).shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(stream_).close(ignored);
  }
  finish();
}

template <typename Stream>
void HTTPConnection<Stream>::finish() {
  if (finished_) return;
  finished_ = true;
  if (streamId_) context_->sseManager->removeConnection(*streamId_);
  // What the registry hands back is kept until this function ends, so that it is not destroyed
  // while remove() is still running.
  auto keep = context_->registry->remove(registryId_);
}

// The template's bodies are in this file, so other files can link only these three stream types; a
// new one needs its line here and an executor that strandOf() can handle.
template class HTTPConnection<TcpStream>;
template class HTTPConnection<TlsStream>;
template class HTTPConnection<InMemoryStream>;

}  // namespace quorvel
