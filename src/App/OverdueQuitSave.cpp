/*
 * Registers a save with the termination signals for as long as the object lives.
 */
#include "App/OverdueQuitSave.h"

#include "Data/DataController.h"
#include "UI/Shell/TerminationSignals.h"

namespace quorvel {

OverdueQuitSave::OverdueQuitSave(TerminationSignals& termination, DataController& data) : termination_(termination) {
  termination_.setOverdueAction([&data] { (void)data.saveFromAnyThread(); });
}

// The action refers to the controller by reference, so it is replaced by an empty one.
OverdueQuitSave::~OverdueQuitSave() { termination_.setOverdueAction({}); }

}  // namespace quorvel
