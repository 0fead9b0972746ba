#pragma once

#include "DocumentSchema/DocumentTypes.h"

#include <QString>
#include <QUuid>

namespace quorvel {

// Which channels a clear, mark-read or send-text effect addresses.
struct OscCommandTarget {
  enum class Kind { all, selected, channel };
  Kind kind = Kind::all;
  QUuid channelID;  // for `channel`: a channel's or a group's id

  static OscCommandTarget all() { return {Kind::all, {}}; }
  static OscCommandTarget selected() { return {Kind::selected, {}}; }
  static OscCommandTarget channel(const QUuid& id) { return {Kind::channel, id}; }
  friend bool operator==(const OscCommandTarget&, const OscCommandTarget&) = default;
};

// Who sent a built-in command: somebody else (a person's controller), or this program from one of
// its own sending sockets, which is an automation's OSC action speaking to our own port.
enum class OscCommandOrigin { outside, thisProgram };

// A flash asked for by OSC; every other field of the flash keeps its default (new id, white,
// font size 34, no cooldown, timed).
struct OscFlashRequest {
  QString text;
  double duration = 0.5;
  int repeats = 1;  // 1 to 10
  friend bool operator==(const OscFlashRequest&, const OscFlashRequest&) = default;
};

// What the built-in OSC commands do to windows, transcripts and automations. The application
// forwards these to its window notifications and its automations manager. Main thread only.
class OscCommandEffects {
 public:
  virtual ~OscCommandEffects() = default;

  virtual void selectNextChannel() = 0;
  virtual void selectPreviousChannel() = 0;
  virtual void selectChannel(const QUuid& itemID) = 0;
  virtual void scrollTranscriptUp() = 0;
  virtual void scrollTranscriptDown() = 0;
  virtual void scrollTranscriptToCurrent() = 0;
  virtual void showWindow() = 0;
  virtual void hideWindow() = 0;
  virtual void flashWindow(const OscFlashRequest& flash) = 0;
  virtual void increaseFontSize() = 0;
  virtual void decreaseFontSize() = 0;
  virtual void clearTranscript(const OscCommandTarget& target) = 0;
  virtual void markTranscriptAsRead(const OscCommandTarget& target) = 0;
  virtual void sendTextToChannel(const OscCommandTarget& target, const QString& text, OscCommandOrigin origin) = 0;
  // Runs through the automations manager: disabled automations are skipped there; no event.
  virtual void performAutomation(const QVAutomation& automation, OscCommandOrigin origin) = 0;
};

}  // namespace quorvel
