/*
 * A proxy style that treats three primitives specially and passes the rest to its base style
 * unchanged. Check box and radio indicators still go to the base style, but with a copied option
 * whose window colour has been altered; the focus rectangle is drawn here outright. Delegates
 * reach that same rectangle through drawItemFocus, which goes by way of the widget's style.
 */
#include "UI/Helpers/ControlEdgeStyle.h"

#include "UI/Helpers/StatusColors.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace quorvel {

namespace {

// Fusion edges a check box with window.darker(140).lighter(110) and a radio button with
// window.darker(150): the window colour that gives `edge` scales its value back up by as much.
QPalette withEdge(QPalette palette, QStyle::PrimitiveElement element) {
  const QColor edge = StatusColors::controlEdge(palette);
  // For an edge of value 0.4 a radio button gets a window of 0.6, which darker(150) divides back
  // to 0.4; a check box gets about 0.51.
  const float factor = element == QStyle::PE_IndicatorRadioButton ? 1.5f : 1.4f / 1.1f;
  float h = 0, s = 0, v = 0, a = 1;
  edge.getHsvF(&h, &s, &v, &a);
  // A grey reports hue -1, raised to 0 without effect as its saturation is 0. Value is capped at
  // 1, so a radio edge above about 0.67 is drawn darker than asked.
  palette.setColor(QPalette::Window, QColor::fromHsvF(std::max(h, 0.0f), s, std::min(1.0f, v * factor), a));
  return palette;
}

}  // namespace

ControlEdgeStyle::ControlEdgeStyle(const QString& baseStyle) : QProxyStyle(baseStyle) {}

void ControlEdgeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
  if (option && (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton)) {
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
      // Copied at its full type, so that a base style casting to QStyleOptionButton still finds
      // the button's own fields.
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
  if (element == PE_FrameFocusRect && option) {
    // As Fusion: shown once the keyboard has moved the focus (item views always say so).
    if (!(option->state & State_KeyboardFocusChange)) return;
    const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
    const QColor background = focus && focus->backgroundColor.isValid() ? focus->backgroundColor
                                                                        : option->palette.color(QPalette::Window);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(StatusColors::focusMark(option->palette, background), 1));
    // Two pixels wide, inside the rectangle.
    const QRect r = option->rect;
    // A one pixel outline covers one pixel more than the size given, hence the -1: a 20 by 10
    // rectangle is passed as 19 by 9. The inner outline is left out at 4 pixels or less, where the
    // two would fill the middle.
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    if (r.width() > 4 && r.height() > 4) painter->drawRect(r.adjusted(1, 1, -2, -2));
    painter->restore();
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ControlEdgeStyle::drawItemFocus(const QStyleOptionViewItem& option, QPainter* painter) {
  if (!(option.state & QStyle::State_HasFocus)) return;
  QStyleOptionFocusRect focus;
  focus.QStyleOption::operator=(option);
  // The keyboard flag is forced because drawPrimitive draws nothing without it; a focused item is
  // thus marked even when the mouse focused it.
  focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
  focus.backgroundColor = option.palette.color(QPalette::Base);
  QStyle* style = option.widget ? option.widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
}

void ControlEdgeStyle::install() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (qobject_cast<ControlEdgeStyle*>(QApplication::style())) return;
  // The base style is created anew from its name, because setStyle deletes the outgoing style
  // object and the proxy must not depend on it.
  QApplication::setStyle(new ControlEdgeStyle(QApplication::style()->name()));
}

}  // namespace quorvel

#include "moc_ControlEdgeStyle.cpp"
