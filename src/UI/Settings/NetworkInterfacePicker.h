#pragma once

#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QString>

#include <optional>

namespace quorvel {

class InterfaceMonitor;

// A menu of the machine's network interfaces for a server to listen on: "All Interfaces"
// (the empty text) and one row per interface, labelled with its name and IPv4 address and
// standing for its system name. The rows follow the monitor, which the picker owns. A stored
// interface that is not present now stays chosen, shown by its name.
class NetworkInterfacePicker : public QComboBox {
  Q_OBJECT

 public:
  NetworkInterfacePicker(const QString& title, Binding<QString> selection, InterfaceMonitor* monitor,
                         QWidget* parent = nullptr);

  InterfaceMonitor* monitor() const { return monitor_; }
  // Re-reads the selection and the interfaces.
  void refresh();

 private:
  Binding<QString> selection_;
  InterfaceMonitor* monitor_;
};

// The same menu over an optional setting: none is all interfaces, and "All Interfaces" always
// stores none (never the empty text).
class OptionalNetworkInterfacePicker : public NetworkInterfacePicker {
  Q_OBJECT

 public:
  OptionalNetworkInterfacePicker(const QString& title, Binding<std::optional<QString>> selection,
                                 InterfaceMonitor* monitor, QWidget* parent = nullptr);

  static Binding<QString> allInterfacesAsEmpty(Binding<std::optional<QString>> selection);
};

}  // namespace quorvel
