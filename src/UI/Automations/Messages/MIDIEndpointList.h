#pragma once

#include "Control/MIDITransport.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class MIDIHelper;

// The MIDI endpoints the system offers now, for the device pickers: the sources this
// application receives from and the destinations it sends to. Asks again every few seconds
// and signals when either list changed, so pickers follow devices being plugged in or out.
// Main thread only.
class MIDIEndpointList : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kPollInterval{2000};

  // Answers with (sources, destinations) on the main thread.
  using Fetch = std::function<void(std::function<void(std::vector<MIDIEndpoint> sources,
                                                      std::vector<MIDIEndpoint> destinations)>)>;

  // `fetch` is asked at once and then every `interval`; an empty fetch gives empty lists.
  explicit MIDIEndpointList(Fetch fetch, std::chrono::milliseconds interval = kPollInterval,
                            QObject* parent = nullptr);
  // The endpoints of the application's MIDI helper (its input endpoints are the sources).
  static MIDIEndpointList* forHelper(std::shared_ptr<MIDIHelper> helper, QObject* parent = nullptr);

  const std::vector<MIDIEndpoint>& sources() const { return sources_; }
  // Whether the lists have been asked for and answered at least once (before that they are
  // empty because nobody knows yet, not because there is no device).
  bool hasAnswered() const { return answered_; }
  const std::vector<MIDIEndpoint>& destinations() const { return destinations_; }
  // `isInput` as the MIDI command editor uses it: true for destinations (send actions),
  // false for sources (triggers).
  const std::vector<MIDIEndpoint>& endpoints(bool isInput) const { return isInput ? destinations_ : sources_; }

  // Asks now; the answer arrives later.
  void refresh();
  // Takes lists directly (tests, or a caller that already knows them).
  void setEndpoints(std::vector<MIDIEndpoint> sources, std::vector<MIDIEndpoint> destinations);

 signals:
  // When either list changed, and at the first answer.
  void endpointsChanged();

 private:
  Fetch fetch_;
  QTimer poll_;
  bool pending_ = false;
  bool answered_ = false;
  std::vector<MIDIEndpoint> sources_;
  std::vector<MIDIEndpoint> destinations_;
};

}  // namespace quorvel
