/*
 * Gives labels a caption style, either on an existing label or on a new one that is created and
 * then styled the same way.
 */
#include "UI/Settings/HelpText.h"

#include "UI/Helpers/SecondaryText.h"

#include <QPalette>
#include <QSizePolicy>

namespace quorvel {

void HelpText::apply(QLabel* label) {
  label->setTextFormat(Qt::PlainText);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  label->setWordWrap(true);
  QFont font = label->font();
  // A font sized in pixels reports -1 points, hence the fixed fallback; 10 points become 8.5.
  font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.85 : 9.0);
  label->setFont(font);
  SecondaryText::apply(label);
}

QLabel* HelpText::label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  apply(label);
  return label;
}

}  // namespace quorvel
