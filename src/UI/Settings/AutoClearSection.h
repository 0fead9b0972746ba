#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QList>

namespace quorvel {

class DataController;

// The "Transcript" section of the General page: automatic clearing of old entries, after how
// long, and whether only read entries go. Writes the data controller's auto-clear options.
class AutoClearSection : public QGroupBox {
  Q_OBJECT

 public:
  static inline const QList<double> kStandardDurations{5, 10, 20, 30, 60, 90, 120, 300, 600, 1800, 3600};

  explicit AutoClearSection(DataController& dataController, QWidget* parent = nullptr);

  QCheckBox* autoClearSwitch() const { return enabled_; }
  QComboBox* durationMenu() const { return duration_; }
  QCheckBox* onlyReadSwitch() const { return onlyRead_; }

  // "1 min, 30 sec", "1 hr": hours, minutes and seconds, zero units left out; empty for a
  // value that is not a finite number of seconds.
  static QString durationText(double seconds);
  // The standard durations, with `current` in its place by size when it is not one of them.
  static QList<double> durationChoices(double current);

 private:
  void refresh();

  DataController& data_;
  QCheckBox* enabled_;
  QWidget* durationRow_;
  QComboBox* duration_;
  QCheckBox* onlyRead_;
};

}  // namespace quorvel
