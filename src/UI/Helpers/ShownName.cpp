#include "UI/Helpers/ShownName.h"

#include "UI/Helpers/StatusColors.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace quorvel {

QString ShownName::elided(const QString& name, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(name) <= width) return name;
  return metrics.elidedText(name, Qt::ElideRight, std::max(width, 0));
}

QString ShownName::orUntitled(const QString& name) {
  return isUntitled(name) ? QStringLiteral("Untitled") : name;
}

QString ShownName::toolTip(const QString& name, const QFontMetrics& metrics, int width) {
  return elided(name, metrics, width) == name ? QString() : name;
}

void ShownName::showAsUntitled(QWidget* widget) {
  if (!widget) return;
  QFont font = widget->font();
  font.setItalic(true);
  widget->setFont(font);
  StatusColors::apply(widget, Tone::secondary);
}

}  // namespace quorvel
