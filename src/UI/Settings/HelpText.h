#pragma once

#include <QLabel>
#include <QString>

namespace quorvel {

// The look of explanatory texts under settings controls: full width, leading-aligned,
// wrapping without a line limit, caption size, secondary colour, plain text.
struct HelpText {
  static void apply(QLabel* label);
  static QLabel* label(const QString& text, QWidget* parent = nullptr);
};

}  // namespace quorvel
