/*
 * Lists font families; with no application object the cast also gives null, hence an empty list.
 */
#include "CommonHelpers/FontHelper.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace quorvel {

QStringList FontHelper::availableFontFamilies() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
  return QFontDatabase::families();
}

}  // namespace quorvel
