#pragma once

namespace quorvel {

class ActionCenter;
class AutomationNotifications;
class TranscriptCommandCenter;

// Hands the effects of automations and built-in OSC commands to the windows (through the
// action center) and to the transcripts (through the transcript commands). Main thread.
void routeNotifications(AutomationNotifications& notifications, ActionCenter& actions,
                        TranscriptCommandCenter& transcripts);

}  // namespace quorvel
