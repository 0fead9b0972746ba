/*
 * Collects styled runs in order; empty text is dropped on append, so having no runs means having
 * no characters.
 */
#include "Data/AttributedText.h"

namespace quorvel {

void AttributedText::append(QString text, const Style& style) {
  if (text.isEmpty()) return;
  runs_.append(Run{std::move(text), style});
}

bool AttributedText::isEmpty() const {
  return runs_.isEmpty();
}

QString AttributedText::plainText() const {
  QString text;
  for (const auto& run : runs_) text += run.text;
  return text;
}

}  // namespace quorvel
