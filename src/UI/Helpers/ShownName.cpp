/*
 * Fits names to a pixel width and marks empty ones with italics and the secondary tone. showIn()
 * sets the look for present names as well, which undoes the placeholder look once a name is typed.
 */
#include "UI/Helpers/ShownName.h"

#include "UI/Helpers/ElidedLabel.h"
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
  // A name that fits comes back unchanged, so equality means nothing was cut.
  return elided(name, metrics, width) == name ? QString() : name;
}

namespace {

void setUntitledLook(QWidget* widget, bool untitled) {
  if (!widget) return;
  QFont font = widget->font();
  font.setItalic(untitled);
  widget->setFont(font);
  if (untitled) {
    StatusColors::apply(widget, Tone::secondary);
  } else {
    // Does nothing unless a tone was applied before, so a label that has had a name all along
    // keeps its palette.
    StatusColors::clear(widget);
  }
}

}  // namespace

void ShownName::showAsUntitled(QWidget* widget) { setUntitledLook(widget, true); }

void ShownName::showIn(ElidedLabel* label, const QString& name, const QString& untitled) {
  if (!label) return;
  const bool missing = isUntitled(name);
  setUntitledLook(label, missing);
  label->setFullText(missing ? untitled : name);
}

}  // namespace quorvel
