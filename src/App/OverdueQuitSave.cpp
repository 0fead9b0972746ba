#include "App/OverdueQuitSave.h"

#include "Data/DataController.h"
#include "UI/Shell/TerminationSignals.h"

namespace quorvel {

OverdueQuitSave::OverdueQuitSave(TerminationSignals& signals, DataController& data) : signals_(signals) {
  signals_.setOverdueAction([&data] { (void)data.saveFromAnyThread(); });
}

OverdueQuitSave::~OverdueQuitSave() { signals_.setOverdueAction({}); }

}  // namespace quorvel
