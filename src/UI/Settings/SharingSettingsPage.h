#pragma once

#include "UI/Settings/NetworkInterfacePicker.h"
#include "UI/Settings/SettingsServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace quorvel {

class DataController;

class SensitiveTextField;

// The Sharing page: whether this machine shares its channels, on which interface, under which
// name, port and machine password, and what other machines see of it. Every control writes
// the data controller's network settings at once; the password starts masked when one is stored.
class SharingSettingsPage : public QWidget {
  Q_OBJECT

 public:
  SharingSettingsPage(DataController& dataController, SettingsServices services, QWidget* parent = nullptr);

  QCheckBox* enableSwitch() const { return enable_; }
  QGroupBox* broadcastSection() const { return broadcast_; }
  QComboBox* interfaceMenu() const { return interface_; }
  // Why sharing is on but its server is not running; hidden when it runs.
  QLabel* serverError() const { return serverError_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* portField() const { return port_; }
  QLabel* portError() const { return portError_; }
  SensitiveTextField* passwordField() const { return password_; }
  // Says which received channels are left out of sharing and why.
  QLabel* withheldNotice() const { return withheld_; }
  QLabel* addressValue() const { return address_; }
  QLabel* hostNameValue() const { return hostName_; }
  QLabel* machineIDValue() const { return machineID_; }

 private:
  void refresh();
  void commitPort();

  DataController& data_;
  SettingsServices services_;
  QCheckBox* enable_;
  QGroupBox* broadcast_;
  NetworkInterfacePicker* interface_;
  QLabel* serverError_;
  QLineEdit* name_;
  QLineEdit* port_;
  QLabel* portError_;
  SensitiveTextField* password_;
  QLabel* withheld_;
  QLabel* address_;
  QLabel* hostName_;
  QLabel* machineID_;
};

}  // namespace quorvel
