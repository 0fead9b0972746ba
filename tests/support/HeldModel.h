#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <optional>

namespace quorvel::test {

// Debian's US English model in a folder of the test's own whose noise dictionary is a pipe:
// each load of the model stops there until the test writes the dictionary, so the test sees a
// load begin and lets it go no further.
class HeldModel {
 public:
  HeldModel();
  ~HeldModel();
  HeldModel(const HeldModel&) = delete;
  HeldModel& operator=(const HeldModel&) = delete;

  bool ready() const { return ready_; }
  QString root() const { return dir_.path(); }

  // Waits for the next load to open the dictionary and holds it open for writing: the process
  // that loads, or 0 when the opener let go at once (a look whether the file is there).
  std::optional<qint64> nextLoad();
  // The load waiting now (if any) reads the whole dictionary.
  void release();
  // Waits, letting every other process's load through, until `pid` loads; true when it does.
  // SIGPIPE is ignored meanwhile: a process that let go makes the write fail.
  bool holdLoadOf(qint64 pid);

 private:
  // The other process that has the dictionary open for reading, or 0.
  qint64 holder() const;
  // Whether `pid` has the dictionary open (a process waiting to open it has not).
  bool holds(qint64 pid) const;

  QTemporaryDir dir_;
  QString pipe_;
  int writer_ = -1;
  qint64 reader_ = 0;  // the process the last load found
  bool ready_ = false;
};

}  // namespace quorvel::test
