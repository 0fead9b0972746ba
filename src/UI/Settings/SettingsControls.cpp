/*
 * Makes the labels and sections of the settings pages, updates controls quietly and converts ports
 * between text and number.
 */
#include "UI/Settings/SettingsControls.h"

#include "UI/Channels/FormStyle.h"
#include "UI/Helpers/StatusColors.h"

#include "UI/Helpers/SecondaryText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorvel {

QLabel* SettingsControls::plainLabel(const QString& text, QWidget* parent) {
  auto* label = FormStyle::plainLabel(text);
  if (parent) label->setParent(parent);
  return label;
}

QGroupBox* SettingsControls::section(const QString& title) {
  auto* box = new QGroupBox(title);
  auto* layout = new QVBoxLayout(box);
  layout->setSpacing(6);
  return box;
}

QLabel* SettingsControls::errorLabel() {
  auto* label = plainLabel();
  label->setWordWrap(true);
  StatusColors::apply(label, Tone::error);
  label->hide();
  return label;
}

void SettingsControls::setError(QLabel* label, const QString& text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

// Blocking the signals keeps a refresh from running the toggled handler, which would write the
// value straight back to the data controller.
void SettingsControls::setChecked(QAbstractButton* button, bool checked) {
  if (button->isChecked() == checked) return;
  const QSignalBlocker blocker(button);
  button->setChecked(checked);
}

void SettingsControls::setText(QLineEdit* edit, const QString& text) {
  if (edit->text() == text) return;
  const QSignalBlocker blocker(edit);
  edit->setText(text);
}

void SettingsControls::makeSecondary(QWidget* widget) { SecondaryText::apply(widget); }

// Labels draw with WindowText and buttons with ButtonText, so both roles are set.
void SettingsControls::setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  widget->setPalette(palette);
}

// Without the option, 8000 would read "8,000" in an English locale.
QString SettingsControls::portText(int port) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(port);
}

std::optional<std::uint16_t> SettingsControls::enteredPort(const QString& text, QLabel* error) {
  bool ok = false;
  const int port = QLocale().toInt(text.trimmed(), &ok);
  // The range is checked on the int, before narrowing: 70000 cast to 16 bits would become 4464.
  // Text that is no number, or too large for an int, fails through ok.
  if (!ok || port < 1 || port > 65535) {
    setError(error, QCoreApplication::translate("SettingsControls", "The port must be a whole number from 1 to 65535."));
    return std::nullopt;
  }
  setError(error, {});
  return static_cast<std::uint16_t>(port);
}

}  // namespace quorvel
