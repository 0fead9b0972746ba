#pragma once

#include <QProxyStyle>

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

  // Wraps the application's style once (later calls do nothing).
  static void install();
};

}  // namespace quorvel
