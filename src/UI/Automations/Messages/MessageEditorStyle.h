#pragma once

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace quorvel {

// The small pieces the message editors share: the caption fonts and colours, the picker rows,
// and quiet updates of controls from the bound value.
struct MessageEditorStyle {
  // Caption size (0.85 of the widget's font) and the smaller second caption size (0.75).
  static QFont caption(const QFont& base);
  static QFont secondCaption(const QFont& base);
  static QFont monospacedCaption(const QFont& base);
  // Secondary and tertiary text colours.
  static void secondary(QWidget* widget);
  static void tertiary(QWidget* widget);

  // A row "title ... control", the way StepperTextField lays out its rows.
  static QWidget* pickerRow(QLabel* title, QWidget* control, QWidget* parent = nullptr);
  static QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

  // Replaces the entries only when they differ, then selects `current` (-1: nothing); never signals.
  static void setEntries(QComboBox* combo, const QStringList& entries, int current);
  // Sets the text only when it differs, so the cursor stays; never signals.
  static void setText(QLineEdit* edit, const QString& text);
};

}  // namespace quorvel
