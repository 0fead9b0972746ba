/*
 * Declares a dialog that keeps pointers to its model and widgets and lends them out through const
 * accessors, so callers can read or drive single controls without owning them. The pointer members
 * have no initialiser, so the constructor has to set each of them before it is read. Four
 * containers, the manual rows, the loading row, the group row and the error section, have no
 * accessor and stay internal.
 */
#pragma once

#include "UI/Channels/NetworkGroupSubscription.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace quorvel {

// Used only as a pointer here, so the forward declaration is enough; code that calls its methods
// needs the full type.
class SensitiveTextField;

// The sheet that subscribes to a group another machine shares, or edits such a subscription:
// machine (discovered or by host and port), passwords, group and its member channels.
class NetworkGroupSubscriptionView : public QDialog {
  Q_OBJECT

 public:
  NetworkGroupSubscriptionView(std::optional<CommunicationGroup> existingGroup, DataController* data,
                               DiscoveredServicesSource* discovery, SharingLookup* lookup, QWidget* parent = nullptr);

  NetworkGroupSubscription* model() const { return model_; }
  QLabel* titleLabel() const { return title_; }
  QComboBox* machinePicker() const { return machine_; }
  QLineEdit* hostField() const { return host_; }
  QLineEdit* portField() const { return port_; }
  QPushButton* connectButton() const { return connect_; }
  QLabel* hostProblem() const { return hostProblem_; }
  QGroupBox* machinePasswordSection() const { return machineSection_; }
  SensitiveTextField* machinePasswordField() const { return machinePassword_; }
  QLabel* machinePasswordMark() const { return machineMark_; }
  QGroupBox* groupSection() const { return groupSection_; }
  QLabel* loadingLabel() const { return loading_; }
  QLabel* noGroupsLabel() const { return noGroups_; }
  QComboBox* groupPicker() const { return group_; }
  QWidget* groupPasswordRow() const { return groupPasswordRow_; }
  SensitiveTextField* groupPasswordField() const { return groupPassword_; }
  QLabel* groupPasswordMark() const { return groupMark_; }
  QToolButton* memberChannelsToggle() const { return membersToggle_; }
  QListWidget* memberChannelsList() const { return membersList_; }
  QLabel* errorLabel() const { return error_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  // Qt calls this each time the dialog is shown, which can be more than once in its life, so
  // one-time work here needs a guard.
  void showEvent(QShowEvent* event) override;

 private:
  // Hides QWidget::update(): inside this class update() means this method, while a call through a
  // QWidget pointer still asks for a repaint.
  void update();

  NetworkGroupSubscription* model_;
  bool started_ = false;
  QStringList machineValues_;
  QStringList groupValues_;
  QLabel* title_;
  QComboBox* machine_;
  QWidget* manualRows_;
  QLineEdit* host_;
  QLineEdit* port_;
  QPushButton* connect_;
  QLabel* hostProblem_;
  QGroupBox* machineSection_;
  SensitiveTextField* machinePassword_;
  QLabel* machineMark_;
  QGroupBox* groupSection_;
  QWidget* loadingRow_;
  QLabel* loading_;
  QLabel* noGroups_;
  QWidget* groupRow_;
  QComboBox* group_;
  QWidget* groupPasswordRow_;
  SensitiveTextField* groupPassword_;
  QLabel* groupMark_;
  QToolButton* membersToggle_;
  QListWidget* membersList_;
  QGroupBox* errorSection_;
  QLabel* error_;
  QPushButton* confirm_;
  QPushButton* cancel_;
};

}  // namespace quorvel
