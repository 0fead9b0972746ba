#pragma once

#include "UI/Helpers/StatusColors.h"

#include <QString>
#include <QWidget>

namespace quorvel {

// One of our symbols drawn in the colour of a state (success, warning, ...), taken from the
// palette each time it is painted, so it follows light and dark appearance by itself.
class StatusSymbol : public QWidget {
  Q_OBJECT

 public:
  StatusSymbol(const QString& symbol, Tone tone, int side, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {side_, side_}; }
  QColor color() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  Tone tone_;
  int side_;
};

}  // namespace quorvel
