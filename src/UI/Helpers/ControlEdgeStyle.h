#pragma once

#include <QProxyStyle>

class QStyleOptionViewItem;

namespace quorvel {

// The application's style with check box and radio button squares and circles edged in the
// palette's control edge colour (StatusColors::controlEdge). Fusion derives that edge from the
// window colour, which leaves it barely visible in both appearances: the indicator is drawn
// from a palette whose window colour gives the legible edge instead. The keyboard focus mark
// (a focused cell or row, a focused control) is a solid line in StatusColors::focusMark, where
// Fusion draws a faint see-through one.
class ControlEdgeStyle : public QProxyStyle {
  Q_OBJECT

 public:
  explicit ControlEdgeStyle(const QString& baseStyle);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

  // Marks the item (a cell or row) `option` describes as the keyboard's, when it has the focus,
  // as the style marks any focused item; painted over what the delegate drew.
  static void drawItemFocus(const QStyleOptionViewItem& option, QPainter* painter);

  // Wraps the application's style once (later calls do nothing).
  static void install();
};

}  // namespace quorvel
