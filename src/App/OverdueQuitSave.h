#pragma once

namespace quorvel {

class DataController;
class TerminationSignals;

// While it lives, a quit on a signal that overruns its bound still stores what the data
// controller was asked to store. Made after the data controller and gone before it.
class OverdueQuitSave {
 public:
  OverdueQuitSave(TerminationSignals& termination, DataController& data);
  ~OverdueQuitSave();
  OverdueQuitSave(const OverdueQuitSave&) = delete;
  OverdueQuitSave& operator=(const OverdueQuitSave&) = delete;

 private:
  TerminationSignals& termination_;
};

}  // namespace quorvel
