/*
 * Supplies what the automation tests run against: a MIDI transport that records, a small HTTP
 * server on loopback, and a fixture that joins these with real helpers and an executor on one
 * runtime. The transport's State is shared between test and runtime, so its mutex guards every
 * access made here. The HTTP server works through Qt signals and answers only while its thread's
 * event loop runs. The fixture's destructor takes things down in the reverse direction of use:
 * runs first, then the helpers they call, then the runtime.
 */
#include "AutomationTestSupport.h"

#include "Control/OSCTestSupport.h"
#include "support/TestSupport.h"

#include <QTcpSocket>

#include <lo/lo.h>

namespace quorvel::test {

bool FakeMIDITransport::State::hasInput(const QString& tag) {
  std::lock_guard lock(mutex);
  return inputs.count(tag) > 0;
}

// The handler is copied under the lock and called after it is released. It may call back into the
// transport, for instance to send, and that would deadlock on this non-recursive mutex.
bool FakeMIDITransport::State::receive(const QString& tag, const MIDIEndpoint& source, const MIDIBytes& bytes) {
  ReceiveHandler handler;
  {
    std::lock_guard lock(mutex);
    auto it = inputs.find(tag);
    if (it == inputs.end()) return false;
    handler = it->second.second;
  }
  handler(source, {bytes});
  return true;
}

// Returns a copy, so a test can inspect it while a run goes on sending.
std::vector<MIDIBytes> FakeMIDITransport::State::sentBytes() {
  std::lock_guard lock(mutex);
  return sent;
}

std::vector<MIDIEndpoint> FakeMIDITransport::inputEndpoints() {
  std::lock_guard lock(state_->mutex);
  return state_->endpoints;
}

std::vector<MIDIEndpoint> FakeMIDITransport::outputEndpoints() {
  std::lock_guard lock(state_->mutex);
  return state_->endpoints;
}

// Adding a tag a second time replaces its devices and handler.
tl::expected<void, MIDIError> FakeMIDITransport::addInputConnection(const QString& tag,
                                                                    const std::vector<MIDIDeviceIdentifier>& devices,
                                                                    ReceiveHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->inputs[tag] = {devices, std::move(handler)};
  return {};
}

void FakeMIDITransport::removeInputConnection(const QString& tag) {
  std::lock_guard lock(state_->mutex);
  state_->inputs.erase(tag);
}

// The tag is ignored: messages for all outputs land in one list, in the order sent.
tl::expected<void, MIDIError> FakeMIDITransport::send(const QString&, const MIDIBytes& message) {
  std::lock_guard lock(state_->mutex);
  state_->sent.push_back(message);
  return {};
}

LocalHttpServer::LocalHttpServer() {
  // Port 0 lets the system choose a free port, which url() then reads back through port().
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        buffers_.erase(socket);
        socket->deleteLater();
      });
    }
  });
}

QString LocalHttpServer::url(const QString& path) const {
  // The path is filled in last, so percent escapes in it are not mistaken for place markers by a
  // later arg().
  return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

// A request may arrive in pieces, so each call adds to the socket's buffer and returns until the
// head and the whole body are there.
void LocalHttpServer::read(QTcpSocket* socket) {
  QByteArray& buffer = buffers_[socket];
  buffer += socket->readAll();
  const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
  if (headEnd < 0) return;
  RecordedRequest request;
  const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  request.target = first.value(1);
  qsizetype length = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon < 0) continue;
    const QByteArray name = lines[i].left(colon).trimmed().toLower();
    request.headers[name] = lines[i].mid(colon + 1).trimmed();
    if (name == "content-length") length = lines[i].mid(colon + 1).trimmed().toLongLong();
  }
  // The 4 is the blank line that ends the head: a head of 100 bytes with a Content-Length of 10 is
  // complete at 114 bytes.
  if (buffer.size() < headEnd + 4 + length) return;
  request.body = buffer.mid(headEnd + 4, length);
  buffer.remove(0, headEnd + 4 + length);
  // Recorded before the check for silence, so tests can wait for a request that gets no answer.
  requests.append(request);
  if (silent) return;
  socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  socket->flush();
  // Closing leads to the disconnected handler, which erases this socket's buffer, so the buffer
  // must not be used from here on.
  socket->disconnectFromHost();
}

// Only int32, float32 and string arguments are added; an argument of another kind is skipped.
bool sendWithLiblo(std::uint16_t port, const char* path, const std::vector<OSCArgument>& arguments) {
  lo_address address = lo_address_new("127.0.0.1", std::to_string(port).c_str());
  lo_message message = lo_message_new();
  for (const auto& argument : arguments) {
    if (const auto* i = argument.asInt32()) lo_message_add_int32(message, *i);
    else if (const auto* f = argument.asFloat32()) lo_message_add_float(message, *f);
    else if (const auto* s = argument.asString()) lo_message_add_string(message, s->toUtf8().constData());
  }
  const int sent = lo_send_message(address, path, message);
  lo_message_free(message);
  lo_address_free(address);
  return sent >= 0;
}

ExecutorFixture::ExecutorFixture() {
  midi = MIDIHelper::create(runtime, std::make_unique<FakeMIDITransport>(midiState), false);
  osc = OSCHelper::create(runtime);
  oscReceiver = OSCHelper::create(runtime);
  oscReceiver->setMessageHandler(&context, [this](const OSCHelper::ReceivedMessage& m) { oscReceived.push_back(m.message); });
  // Another process can take the free port before the server binds it, so each attempt asks for a
  // new one.
  for (int attempt = 0; attempt < 20; ++attempt) {
    receiverPort = freeOscPort();
    OSCServerConfiguration configuration;
    configuration.isEnabled = true;
    configuration.receivePort = receiverPort;
    configuration.enableUDP = true;
    configuration.enableTCP = false;
    auto result = await<OSCHelper::Result>([&](auto done) { oscReceiver->startServer(configuration, done); });
    if (result) break;
  }
  executor = AutomationExecutor::create(runtime, &notifications, http);
}

ExecutorFixture::~ExecutorFixture() {
  awaitVoid([this](auto done) { executor->cancelAll(done); });
  // The helpers may be shut down only after the last run has let go of them.
  waitUntil([this] { return running().empty(); });
  awaitVoid([this](auto done) { osc->shutdown(done); });
  awaitVoid([this](auto done) { oscReceiver->shutdown(done); });
  awaitVoid([this](auto done) { midi->shutdown(done); });
  spinEventLoop(std::chrono::milliseconds(20));  // late HTTP completions reach the runs while the runtime runs
  runtime.stop();
}

OSCDestination ExecutorFixture::receiverDestination() const {
  OSCDestination destination;
  destination.name = QStringLiteral("receiver");
  destination.host = QStringLiteral("127.0.0.1");
  destination.port = receiverPort;
  return destination;
}

// Built anew on each call, so a test can change its copy without touching later runs.
AutomationExecutor::RunServices ExecutorFixture::services() {
  return {midi, osc, {receiverDestination()}, &activityLog, nullptr};
}

QStringList ExecutorFixture::summaries() const {
  QStringList list;
  for (const auto& entry : activityLog.entries()) list << entry.summary;
  return list;
}

std::vector<QUuid> ExecutorFixture::running() {
  return await<std::vector<QUuid>>([this](auto done) { executor->runningAutomations(done); });
}

}  // namespace quorvel::test

#include "moc_AutomationTestSupport.cpp"
