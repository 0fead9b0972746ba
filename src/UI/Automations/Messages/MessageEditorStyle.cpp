/*
 * Supplies the fonts, colours, labels and rows of the message editors and puts bound values into
 * controls without signals. Font sizes are derived from a base font through scaled(), and text
 * colours from the widget's own palette, so both start from the surrounding style at the time of
 * the call.
 */
#include "UI/Automations/Messages/MessageEditorStyle.h"

#include "UI/Helpers/ComboBoxFitting.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPalette>
#include <QSignalBlocker>

namespace quorvel {
namespace {

// A QFont is sized in points or in pixels, and the unit not in use reads -1, so the factor goes to
// the one that is set. Pixel sizes are rounded and kept at 8 or more: 9 px at 0.75 gives 6.75,
// rounds to 7 and becomes 8.
QFont scaled(QFont font, double factor) {
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * factor);
  } else if (font.pixelSize() > 0) {
    font.setPixelSize(qMax(8, qRound(font.pixelSize() * factor)));
  }
  return font;
}

}  // namespace

QFont MessageEditorStyle::caption(const QFont& base) { return scaled(base, 0.85); }

QFont MessageEditorStyle::secondCaption(const QFont& base) { return scaled(base, 0.75); }

QFont MessageEditorStyle::monospacedCaption(const QFont& base) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const QFont size = caption(base);
  if (size.pointSizeF() > 0) font.setPointSizeF(size.pointSizeF());
  else if (size.pixelSize() > 0) font.setPixelSize(size.pixelSize());
  return font;
}

void MessageEditorStyle::secondary(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  palette.setColor(QPalette::ButtonText, palette.color(QPalette::PlaceholderText));
  widget->setPalette(palette);
}

void MessageEditorStyle::tertiary(QWidget* widget) {
  QPalette palette = widget->palette();
  QColor color = palette.color(QPalette::PlaceholderText);
  // Scales the alpha the colour already has: 0.5 becomes 0.35.
  color.setAlphaF(color.alphaF() * 0.7);
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

QWidget* MessageEditorStyle::pickerRow(QLabel* title, QWidget* control, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  title->setBuddy(control);
  // The row's layout makes the row the parent of title and control, so both may be created without
  // one.
  layout->addWidget(title);
  layout->addStretch(1);
  layout->addWidget(control, 0, Qt::AlignVCenter);
  // Copies the title once, so its text must be set before this call.
  control->setAccessibleName(title->text());
  return row;
}

QLabel* MessageEditorStyle::plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

void MessageEditorStyle::setEntries(QComboBox* combo, const QStringList& entries, int current) {
  const QSignalBlocker blocker(combo);
  bool same = combo->count() == entries.size();
  for (int i = 0; same && i < entries.size(); ++i) same = ComboBoxFitting::wholeText(combo, i) == entries[i];
  if (!same) {
    combo->clear();
    for (const QString& entry : entries) ComboBoxFitting::addName(combo, entry);
  }
  // Comes after the filling, since adding to an empty combo box can select its first entry; -1
  // then clears that.
  if (combo->currentIndex() != current) combo->setCurrentIndex(current);
}

void MessageEditorStyle::setText(QLineEdit* edit, const QString& text) {
  if (edit->text() == text) return;
  const QSignalBlocker blocker(edit);
  edit->setText(text);
}

}  // namespace quorvel
