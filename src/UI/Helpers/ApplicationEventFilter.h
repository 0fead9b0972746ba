#pragma once

#include <QCoreApplication>

namespace quorvel {

// Installs on the running application, once however often asked, the event filter of type
// `Filter` that `make(application)` creates. The application owns it, so a later application
// in the same process gets its own.
template <typename Filter, typename Make>
void installApplicationEventFilter(Make make) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application || application->findChild<Filter*>(QString(), Qt::FindDirectChildrenOnly)) return;
  application->installEventFilter(make(application));
}

}  // namespace quorvel
