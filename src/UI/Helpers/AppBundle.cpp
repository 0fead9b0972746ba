#include "UI/Helpers/AppBundle.h"

#include <QGuiApplication>
#include <QVariant>

namespace quorvel {

QString AppBundle::copyright() {
  if (auto* app = QCoreApplication::instance()) {
    const QVariant value = app->property(kCopyrightProperty);
    // A number would convert to text too, so the type is tested first.
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) return value.toString();
  }
  return QStringLiteral("\u26A0\uFE0F");
}

QIcon AppBundle::appIconImage() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QIcon icon = QGuiApplication::windowIcon();
    if (!icon.isNull()) return icon;
  }
  return QIcon(QString::fromLatin1(kLogoResource));
}

}  // namespace quorvel
