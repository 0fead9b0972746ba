#pragma once

#include "DocumentSchema/DocumentTypes.h"

#include <QString>
#include <QUuid>

namespace quorvel {

// Which channels a clear, mark-read or send-text effect addresses.
struct OSCCommandTarget {
  enum class Kind { all, selected, channel };
  Kind kind = Kind::all;
  QUuid channelID;  // for `channel`: a channel's or a group's id

  static OSCCommandTarget all() { return {Kind::all, {}}; }
  static OSCCommandTarget selected() { return {Kind::selected, {}}; }
  static OSCCommandTarget channel(const QUuid& id) { return {Kind::channel, id}; }
  friend bool operator==(const OSCCommandTarget&, const OSCCommandTarget&) = default;
};

// Who sent a built-in command: somebody else (a person's controller), or this program from one of
// its own sending sockets, which is an automation's OSC action speaking to our own port.
enum class OSCCommandOrigin { outside, thisProgram };

// A flash asked for by OSC; every other field of the flash keeps its default (new id, white,
// font size 34, no cooldown, timed).
struct OSCFlashRequest {
  QString text;
  double duration = 0.5;
  int repeats = 1;  // 1 to 10
  friend bool operator==(const OSCFlashRequest&, const OSCFlashRequest&) = default;
};

// What the built-in OSC commands do to windows, transcripts and automations. The application
// forwards these to its window notifications and its automations manager. Main thread only.
class OSCCommandEffects {
 public:
  virtual ~OSCCommandEffects() = default;

  virtual void selectNextChannel() = 0;
  virtual void selectPreviousChannel() = 0;
  virtual void selectChannel(const QUuid& itemID) = 0;
  virtual void scrollTranscriptUp() = 0;
  virtual void scrollTranscriptDown() = 0;
  virtual void scrollTranscriptToCurrent() = 0;
  virtual void showWindow() = 0;
  virtual void hideWindow() = 0;
  virtual void flashWindow(const OSCFlashRequest& flash) = 0;
  virtual void increaseFontSize() = 0;
  virtual void decreaseFontSize() = 0;
  virtual void clearTranscript(const OSCCommandTarget& target) = 0;
  virtual void markTranscriptAsRead(const OSCCommandTarget& target) = 0;
  virtual void sendTextToChannel(const OSCCommandTarget& target, const QString& text, OSCCommandOrigin origin) = 0;
  // Runs through the automations manager: disabled automations are skipped there; no event.
  virtual void performAutomation(const QVAutomation& automation, OSCCommandOrigin origin) = 0;
};

}  // namespace quorvel
