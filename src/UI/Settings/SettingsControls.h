#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <cstdint>
#include <optional>

namespace quorvel {

// Small pieces the settings pages share: plain-text labels, grouped-form sections and quiet
// updates of controls from the data controller (no signal, no cursor jump when unchanged).
struct SettingsControls {
  // A label that never reads its text as markup (FormStyle::plainLabel), made a child of `parent`.
  static QLabel* plainLabel(const QString& text = {}, QWidget* parent = nullptr);
  // A section of a grouped form; an empty title gives a section without header.
  static QGroupBox* section(const QString& title = {});
  // A red message line, hidden while the text is empty.
  static QLabel* errorLabel();
  static void setError(QLabel* label, const QString& text);
  static void setChecked(QAbstractButton* button, bool checked);
  static void setText(QLineEdit* edit, const QString& text);
  // Text in the disabled text colour of the palette.
  static void makeSecondary(QWidget* widget);
  static void setTextColor(QWidget* widget, const QColor& color);
  // A whole number as typed into a port field: digits in the user's locale, no grouping.
  static QString portText(int port);
  // A port as typed: a whole number from 1 to 65535 in the user's locale. Otherwise `error`
  // says so and nothing is returned; a good port clears it.
  static std::optional<std::uint16_t> enteredPort(const QString& text, QLabel* error);
};

}  // namespace quorvel
