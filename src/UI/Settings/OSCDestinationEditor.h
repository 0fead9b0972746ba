#pragma once

#include "Control/DestinationHealth.h"
#include "Data/OSCDestination.h"
#include "UI/Helpers/ElidedLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

namespace quorvel {

class ActivityLog;
class BusyIndicator;
class StatusSymbol;
class DataController;
class OSCHelper;
class PatternLibrary;

// The page of one OSC destination: its name, state, device profile, host, port and transport,
// the send health the OSC service keeps for it, a "/ping" test and deletion. Every edit
// replaces the destination in the data controller's list at once; edits after the destination
// is gone are dropped.
class OSCDestinationEditor : public QWidget {
  Q_OBJECT

 public:
  struct Services {
    std::shared_ptr<OSCHelper> osc;        // sends the test and keeps the health; none: no test
    QPointer<PatternLibrary> patterns;     // the device profiles; none: only "None"
    QPointer<ActivityLog> activityLog;     // where test outcomes are recorded
  };

  OSCDestinationEditor(DataController& dataController, const QUuid& destinationID, Services services,
                       QWidget* parent = nullptr);

  // The destination as stored, or the placeholder once it is gone.
  OSCDestination destination() const;
  // The destination's name, or "Untitled Destination".
  QString title() const;

  ElidedLabel* titleLabel() const { return title_; }
  QCheckBox* enabledSwitch() const { return enabled_; }
  QComboBox* profileMenu() const { return profile_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* hostField() const { return host_; }
  QLineEdit* portField() const { return port_; }
  QLabel* portError() const { return portError_; }
  QComboBox* transportMenu() const { return transport_; }
  QWidget* healthSection() const { return healthSection_; }
  QLabel* successLine() const { return success_; }
  QLabel* failureLine() const { return failure_; }
  StatusSymbol* successMark() const { return successMark_; }
  StatusSymbol* failureMark() const { return failureMark_; }
  QPushButton* testButton() const { return test_; }
  BusyIndicator* testSpinner() const { return spinner_; }
  QPushButton* deleteButton() const { return delete_; }
  // The question "Delete Destination" asks before anything is removed; null while none is open.
  QMessageBox* deleteQuestion() const { return deleteQuestion_; }
  bool isTesting() const { return testing_; }

  void testConnection();
  void loadHealth();

  // "5 sec", "3 min", "2 hr", "4 days".
  static QString elapsedText(const QDateTime& since, const QDateTime& now);

 signals:
  // After the destination has been removed by "Delete Destination".
  void deleted();

 private:
  void write(const std::function<void(OSCDestination&)>& change);
  void refresh();
  void refreshProfiles();
  void refreshHealth();
  void profileChosen(int index);
  void commitPort();
  void askToDelete();
  void removeDestination();

  DataController& data_;
  QUuid id_;
  Services services_;
  std::optional<DestinationHealth> health_;
  bool testing_ = false;

  ElidedLabel* title_;
  QCheckBox* enabled_;
  QComboBox* profile_;
  QLineEdit* name_;
  QLineEdit* host_;
  QLineEdit* port_;
  QLabel* portError_;
  QComboBox* transport_;
  QWidget* healthSection_;
  QLabel* success_;
  QLabel* failure_;
  StatusSymbol* successMark_;
  StatusSymbol* failureMark_;
  QPushButton* test_;
  BusyIndicator* spinner_;
  QPushButton* delete_;
  QPointer<QMessageBox> deleteQuestion_;
};

}  // namespace quorvel
