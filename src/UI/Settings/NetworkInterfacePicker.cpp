/*
 * Fills a combo box with the monitor's interfaces and keeps it in line with a bound setting. A
 * user's choice is written to the binding, and refresh() then rebuilds the rows from the binding
 * and the monitor. The optional variant only converts between no value and the empty text.
 */
#include "UI/Settings/NetworkInterfacePicker.h"

#include "UI/Settings/InterfaceMonitor.h"

#include <QSignalBlocker>

namespace quorvel {

NetworkInterfacePicker::NetworkInterfacePicker(const QString& title, Binding<QString> selection,
                                               InterfaceMonitor* monitor, QWidget* parent)
    : QComboBox(parent), selection_(std::move(selection)), monitor_(monitor) {
  setAccessibleName(title);
  monitor_->setParent(this);
  connect(this, &QComboBox::activated, this, [this](int index) {
    selection_.set(itemData(index).toString());
    // Rebuilding drops the extra row of an absent interface once another one is chosen.
    refresh();
  });
  connect(monitor_, &InterfaceMonitor::interfacesChanged, this, &NetworkInterfacePicker::refresh);
  refresh();
}

void NetworkInterfacePicker::refresh() {
  const QString selected = selection_.get();
  // Clearing and refilling would otherwise emit index changes that no user made.
  const QSignalBlocker blocker(this);
  clear();
  addItem(tr("All Interfaces"), QString());
  for (const auto& item : monitor_->interfaces()) addItem(item.labelWithAddress(), item.name);
  int current = findData(selected);
  // With two interfaces present and an absent one stored, rows 0 to 2 are filled, findData() gives
  // -1, and the stored name becomes row 3.
  if (current < 0) {
    // Shown by its name so the stored choice is not mistaken for another.
    addItem(selected, selected);
    current = count() - 1;
  }
  setCurrentIndex(current);
}

Binding<QString> OptionalNetworkInterfacePicker::allInterfacesAsEmpty(Binding<std::optional<QString>> selection) {
  return Binding<QString>([selection] { return selection.get().value_or(QString()); },
                          [selection](const QString& name) {
                            selection.set(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
                          });
}

OptionalNetworkInterfacePicker::OptionalNetworkInterfacePicker(const QString& title,
                                                               Binding<std::optional<QString>> selection,
                                                               InterfaceMonitor* monitor, QWidget* parent)
    : NetworkInterfacePicker(title, allInterfacesAsEmpty(std::move(selection)), monitor, parent) {}

}  // namespace quorvel

#include "moc_NetworkInterfacePicker.cpp"
