#pragma once

#include <QAbstractButton>

namespace quorvel {

// The small floating jump button of a transcript list: a symbol on a 24-point rounded
// square (radius 8) in the jump colours, shaded while pressed, in a 32-point frame.
class JumpButton : public QAbstractButton {
  Q_OBJECT

 public:
  JumpButton(const QString& symbol, const QString& help, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {32, 32}; }
  const QString& symbol() const { return symbol_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
};

}  // namespace quorvel
