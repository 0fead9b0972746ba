/*
 * Lists ALSA sequencer ports through two probe objects and opens a separate RtMidi object for each
 * connection, kept under the caller's tag. start() must succeed first, since without the probes
 * the lists are empty and adding a connection fails. Devices are resolved against a fresh listing
 * whenever a connection is added. Incoming messages go from RtMidi's callback to the handler
 * stored in the port's context, while outgoing ones use the port opened for their tag.
 */
#include "Control/RtMidiTransport.h"

#include "Control/MIDIEndpointResolution.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <RtMidi.h>

#include <algorithm>

namespace quorvel {

struct RtMidiTransport::InputPort {
  // Destroyed before the context its callback uses.
  struct Context {
    ReceiveHandler handler;
    MIDIEndpoint source;
  };
  std::unique_ptr<Context> context;
  std::unique_ptr<RtMidiIn> port;

  // Closing the port ends its callbacks while the context they read still exists.
  ~InputPort() { port.reset(); }
};

namespace {

MIDIError error(const std::exception& e) { return MIDIError{QString::fromStdString(e.what())}; }

// Called on RtMidi's input thread, not on the thread that added the connection. The data pointer
// is the context given to setCallback, and the handler gets a list holding this one message.
void receive(double, std::vector<unsigned char>* message, void* data) {
  if (!message || !data) return;
  auto* context = static_cast<RtMidiTransport::InputPort::Context*>(data);
  context->handler(context->source, {MIDIBytes(message->begin(), message->end())});
}

}  // namespace

RtMidiTransport::RtMidiTransport(QString clientName) : clientName_(std::move(clientName)) {}

RtMidiTransport::~RtMidiTransport() {
  inputs_.clear();
  outputs_.clear();
}

// Looks only for the device node and opens nothing, so it can be asked before start().
bool RtMidiTransport::sequencerAvailable() { return QFileInfo::exists(QStringLiteral("/dev/snd/seq")); }

MIDIEndpoint RtMidiTransport::endpointFromPortName(const QString& portName) {
  // The address must stand at the end, so digits inside the name stay in it: "Synth 2:Port 1 20:1"
  // gives the name "Synth 2:Port 1" and the identifier 20 * 256 + 1 = 5121.
  static const QRegularExpression address(QStringLiteral("^(.*?)\\s+(\\d+):(\\d+)$"));
  MIDIEndpoint endpoint;
  const auto match = address.match(portName);
  if (match.hasMatch()) {
    endpoint.name = match.captured(1);
    endpoint.uniqueID = match.captured(2).toInt() * 256 + match.captured(3).toInt();
  } else {
    endpoint.name = portName;
  }
  endpoint.displayName = endpoint.name;
  return endpoint;
}

// The probes open no port here. A failure clears both, so the checks for a started transport see
// either both or neither.
tl::expected<void, MIDIError> RtMidiTransport::start() {
  try {
    probeIn_ = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName_.toStdString());
    probeOut_ = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, clientName_.toStdString());
    return {};
  } catch (const std::exception& e) {
    probeIn_.reset();
    probeOut_.reset();
    return tl::unexpected(error(e));
  }
}

// An exception while listing ends the list early; the ports read up to then are still returned.
std::vector<MIDIEndpoint> RtMidiTransport::inputEndpoints() {
  std::vector<MIDIEndpoint> list;
  if (!probeIn_) return list;
  try {
    for (unsigned i = 0; i < probeIn_->getPortCount(); ++i)
      list.push_back(endpointFromPortName(QString::fromStdString(probeIn_->getPortName(i))));
  } catch (const std::exception&) {
  }
  return list;
}

std::vector<MIDIEndpoint> RtMidiTransport::outputEndpoints() {
  std::vector<MIDIEndpoint> list;
  if (!probeOut_) return list;
  try {
    for (unsigned i = 0; i < probeOut_->getPortCount(); ++i)
      list.push_back(endpointFromPortName(QString::fromStdString(probeOut_->getPortName(i))));
  } catch (const std::exception&) {
  }
  return list;
}

// The lists keep RtMidi's port order and skip nothing, so an index into them is also the port
// number openPort expects. It holds only until the ports change, so it is looked up anew for each
// connection.
std::optional<unsigned> RtMidiTransport::findPort(bool input, const MIDIDeviceIdentifier& device) {
  auto index = resolveMIDIEndpoint(input ? inputEndpoints() : outputEndpoints(), device);
  if (!index) return std::nullopt;
  return unsigned(*index);
}

tl::expected<void, MIDIError> RtMidiTransport::addInputConnection(const QString& tag,
                                                                  const std::vector<MIDIDeviceIdentifier>& devices,
                                                                  ReceiveHandler handler) {
  if (!probeIn_) return tl::unexpected(MIDIError{QStringLiteral("MIDI not started")});
  // Whatever the tag had before is closed first, and stays closed if the new ports fail to open.
  removeInputConnection(tag);
  auto& ports = inputs_[tag];
  const auto endpoints = inputEndpoints();
  std::optional<MIDIError> failure;
  for (const auto& device : devices) {
    auto index = findPort(true, device);
    if (!index) continue;  // a device that is not there now gives no endpoint
    try {
      auto input = std::make_unique<InputPort>();
      input->context = std::make_unique<InputPort::Context>(InputPort::Context{handler, endpoints[*index]});
      input->port = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName_.toStdString());
      // Leaves out system exclusive, timing and active sensing messages, so the handler does not
      // receive them.
      input->port->ignoreTypes(true, true, true);
      // Set before the port opens, so that the first message already goes to the callback and not
      // to RtMidi's queue. The context has its own allocation, so its address stays valid when the
      // InputPort is moved into the list.
      input->port->setCallback(&receive, input->context.get());
      input->port->openPort(*index, tag.toStdString());
      ports.push_back(std::move(input));
    } catch (const std::exception& e) {
      failure = error(e);
    }
  }
  if (failure) {
    // Also closes the ports that did open, so a failed call leaves nothing listening under the
    // tag.
    removeInputConnection(tag);
    return tl::unexpected(*failure);
  }
  return {};
}

void RtMidiTransport::removeInputConnection(const QString& tag) { inputs_.erase(tag); }

bool RtMidiTransport::hasOutputConnection(const QString& tag) {
  auto it = outputs_.find(tag);
  if (it == outputs_.end()) return false;
  // A connection to a port that has gone, or whose number another port now has, is dropped so
  // the next send resolves the device anew.
  const auto endpoints = outputEndpoints();
  const bool current = std::any_of(endpoints.begin(), endpoints.end(),
                                   [&](const MIDIEndpoint& endpoint) { return endpoint == it->second.endpoint; });
  if (!current) outputs_.erase(it);
  return current;
}

tl::expected<void, MIDIError> RtMidiTransport::addOutputConnection(const QString& tag, const MIDIDeviceIdentifier& device) {
  if (!probeOut_) return tl::unexpected(MIDIError{QStringLiteral("MIDI not started")});
  auto index = findPort(false, device);
  if (!index) return tl::unexpected(MIDIError{QStringLiteral("no MIDI destination for ") + device.name});
  try {
    Output output;
    output.port = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, clientName_.toStdString());
    output.port->openPort(*index, tag.toStdString());
    output.endpoint = outputEndpoints()[*index];
    // Stored only once the port is open, so a failure leaves an earlier connection of this tag in
    // place.
    outputs_[tag] = std::move(output);
    return {};
  } catch (const std::exception& e) {
    return tl::unexpected(error(e));
  }
}

tl::expected<void, MIDIError> RtMidiTransport::send(const QString& tag, const MIDIBytes& message) {
  auto it = outputs_.find(tag);
  if (it == outputs_.end()) return tl::unexpected(MIDIError{QStringLiteral("no connection")});
  try {
    std::vector<unsigned char> bytes(message.begin(), message.end());
    it->second.port->sendMessage(&bytes);
    return {};
  } catch (const std::exception& e) {
    return tl::unexpected(error(e));
  }
}

QString RtMidiTransport::outputDescription(const QString& tag) {
  auto it = outputs_.find(tag);
  return it == outputs_.end() ? tag : QStringLiteral("%1 (%2)").arg(it->second.endpoint.name, tag);
}

}  // namespace quorvel
