/*
 * Polls for MIDI endpoints and keeps the latest answer. A timer calls refresh(), whose answer goes
 * to setEndpoints(), which signals when something changed. An empty fetch never starts the timer.
 */
#include "UI/Automations/Messages/MIDIEndpointList.h"

#include "Control/MIDIHelper.h"

#include <QPointer>

namespace quorvel {

MIDIEndpointList::MIDIEndpointList(Fetch fetch, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), fetch_(std::move(fetch)) {
  poll_.setInterval(interval);
  connect(&poll_, &QTimer::timeout, this, &MIDIEndpointList::refresh);
  if (fetch_) {
    poll_.start();
    refresh();
  }
}

MIDIEndpointList* MIDIEndpointList::forHelper(std::shared_ptr<MIDIHelper> helper, QObject* parent) {
  // Held weakly so that polling does not keep the helper alive. Once it is gone, each request is
  // answered with empty lists.
  std::weak_ptr<MIDIHelper> weak = helper;
  return new MIDIEndpointList(
      [weak](auto done) {
        if (auto midi = weak.lock()) {
          // The helper's input endpoints are the sources it receives from.
          midi->endpoints([done](std::vector<MIDIEndpoint> inputs, std::vector<MIDIEndpoint> outputs) {
            done(std::move(inputs), std::move(outputs));
          });
        } else {
          done({}, {});
        }
      },
      kPollInterval, parent);
}

void MIDIEndpointList::refresh() {
  // One request at a time: a tick that arrives before the last answer is dropped.
  if (!fetch_ || pending_) return;
  pending_ = true;
  fetch_([self = QPointer<MIDIEndpointList>(this)](std::vector<MIDIEndpoint> sources,
                                                   std::vector<MIDIEndpoint> destinations) {
    if (!self) return;
    // Cleared before the signal goes out, so a listener may call refresh() again.
    self->pending_ = false;
    self->setEndpoints(std::move(sources), std::move(destinations));
  });
}

void MIDIEndpointList::setEndpoints(std::vector<MIDIEndpoint> sources, std::vector<MIDIEndpoint> destinations) {
  // The first answer is announced even if both lists are empty and so equal to the initial ones.
  const bool first = !answered_;
  answered_ = true;
  if (!first && sources == sources_ && destinations == destinations_) return;
  sources_ = std::move(sources);
  destinations_ = std::move(destinations);
  emit endpointsChanged();
}

}  // namespace quorvel

#include "moc_MIDIEndpointList.cpp"
