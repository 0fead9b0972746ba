#pragma once

#include "DocumentSchema/DocumentTypes.h"

#include <QList>

namespace quorvel {

class Transcript;

// What the controller tells the automation engine.
class AutomationsManaging {
 public:
  virtual ~AutomationsManaging() = default;

  // The transcript whose entries the automations watch (held weakly).
  virtual void setTranscript(Transcript* transcript) = 0;
  // The active configuration's automations; a list equal to the current one changes nothing.
  virtual void setAutomations(const QList<QVAutomation>& automations) = 0;
};

}  // namespace quorvel
