#pragma once

#include "NetworkUtility/NetworkInterface.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace quorvel {

// The machine's network interfaces, kept current: read once when made, then again on a
// worker thread after every change the network watch reports, and stored on the main thread.
// interfacesChanged() fires only when the list differs. Releasing the monitor stops the watch;
// reads already under way find nothing to store into.
class InterfaceMonitor : public QObject {
  Q_OBJECT

 public:
  using Reader = std::function<QList<NetworkInterface>()>;
  using Watch = std::function<std::shared_ptr<void>(std::function<void()> changed)>;

  // `watch` may be empty: the list is then read once.
  InterfaceMonitor(Reader read, Watch watch, QObject* parent = nullptr);
  ~InterfaceMonitor() override;

  const QList<NetworkInterface>& interfaces() const { return interfaces_; }
  // Stores a list read elsewhere (main thread).
  void setInterfaces(QList<NetworkInterface> interfaces);

 signals:
  void interfacesChanged();

 private:
  QList<NetworkInterface> interfaces_;
  std::shared_ptr<void> watch_;
};

}  // namespace quorvel
