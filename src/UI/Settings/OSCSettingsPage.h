#pragma once

#include "Data/OSCDestination.h"
#include "UI/Settings/NetworkInterfacePicker.h"
#include "UI/Settings/SettingsServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvel {



class DataController;
class SettingsViewModel;

// The OSC page: the server that receives control messages (on or off, interface, port,
// transports) and the destinations messages are sent to. Every control writes the data
// controller at once; a destination opens in its editor page.
class OSCSettingsPage : public QWidget {
  Q_OBJECT

 public:
  OSCSettingsPage(DataController& dataController, SettingsViewModel& viewModel, SettingsServices services,
                  QWidget* parent = nullptr);

  QCheckBox* enableSwitch() const { return enable_; }
  QWidget* serverRows() const { return serverRows_; }
  QComboBox* interfaceMenu() const { return interface_; }
  QLineEdit* portField() const { return port_; }
  QLabel* portError() const { return portError_; }
  QCheckBox* udpSwitch() const { return udp_; }
  QCheckBox* tcpSwitch() const { return tcp_; }
  QPushButton* documentationLink() const { return docs_; }
  QLabel* emptyText() const { return empty_; }
  QPushButton* addButton() const { return add_; }
  // One button per destination, in list order; clicking opens its editor.
  QList<QPushButton*> destinationRows() const { return rows_; }

  // "127.0.0.1:8000 UDP".
  static QString addressLine(const OSCDestination& destination);

  void addDestination();
  void openDestination(const QUuid& id);
  void deleteDestination(const QUuid& id);
  void deleteDestinations(const QList<int>& positions);

 private:
  void refreshServer();
  void refreshDestinations();
  void commitPort();
  QPushButton* makeRow(const OSCDestination& destination);

  DataController& data_;
  SettingsViewModel& viewModel_;
  SettingsServices services_;
  QCheckBox* enable_;
  QWidget* serverRows_;
  NetworkInterfacePicker* interface_;
  QLineEdit* port_;
  QLabel* portError_;
  QCheckBox* udp_;
  QCheckBox* tcp_;
  QPushButton* docs_;
  QLabel* empty_;
  QVBoxLayout* rowsLayout_;
  QList<QPushButton*> rows_;
  QPushButton* add_;
};

}  // namespace quorvel
