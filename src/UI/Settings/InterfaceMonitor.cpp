/*
 * Keeps a list obtained from a reader function and replaces it when a watch callback delivers a
 * different one.
 */
#include "UI/Settings/InterfaceMonitor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace quorvel {

InterfaceMonitor::InterfaceMonitor(Reader read, Watch watch, QObject* parent) : QObject(parent) {
  if (read) interfaces_ = read();
  if (!watch || !read) return;
  // The callback can outlast the monitor, so it holds a guarded pointer, tested on the main thread
  // just before storing.
  QPointer<InterfaceMonitor> self(this);
  watch_ = watch([self, read] {
    // On the watch's thread: enumerate there, store on the main thread.
    QList<NetworkInterface> interfaces = read();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, interfaces = std::move(interfaces)]() mutable {
      if (self) self->setInterfaces(std::move(interfaces));
    });
  });
}

InterfaceMonitor::~InterfaceMonitor() = default;

void InterfaceMonitor::setInterfaces(QList<NetworkInterface> interfaces) {
  // An equal list ends here, so listeners are not notified without a change.
  if (interfaces == interfaces_) return;
  interfaces_ = std::move(interfaces);
  emit interfacesChanged();
}

}  // namespace quorvel

#include "moc_InterfaceMonitor.cpp"
