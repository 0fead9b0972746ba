#include "UI/Helpers/ControlEdgeStyle.h"

#include "UI/Helpers/StatusColors.h"

#include <QApplication>
#include <QStyleOptionButton>

#include <algorithm>

namespace quorvel {

namespace {

// Fusion edges a check box with window.darker(140).lighter(110) and a radio button with
// window.darker(150): the window colour that gives `edge` scales its value back up by as much.
QPalette withEdge(QPalette palette, QStyle::PrimitiveElement element) {
  const QColor edge = StatusColors::controlEdge(palette);
  const float factor = element == QStyle::PE_IndicatorRadioButton ? 1.5f : 1.4f / 1.1f;
  float h = 0, s = 0, v = 0, a = 1;
  edge.getHsvF(&h, &s, &v, &a);
  palette.setColor(QPalette::Window, QColor::fromHsvF(std::max(h, 0.0f), s, std::min(1.0f, v * factor), a));
  return palette;
}

}  // namespace

ControlEdgeStyle::ControlEdgeStyle(const QString& baseStyle) : QProxyStyle(baseStyle) {}

void ControlEdgeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
  if (option && (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton)) {
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
      QStyleOptionButton edged(*button);
      edged.palette = withEdge(edged.palette, element);
      QProxyStyle::drawPrimitive(element, &edged, painter, widget);
      return;
    }
    QStyleOption edged(*option);
    edged.palette = withEdge(edged.palette, element);
    QProxyStyle::drawPrimitive(element, &edged, painter, widget);
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ControlEdgeStyle::install() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (qobject_cast<ControlEdgeStyle*>(QApplication::style())) return;
  QApplication::setStyle(new ControlEdgeStyle(QApplication::style()->name()));
}

}  // namespace quorvel

#include "moc_ControlEdgeStyle.cpp"
