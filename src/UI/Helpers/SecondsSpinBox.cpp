/*
 * Shows a spin box value as seconds with an "s" and reads it back in the widget's locale.
 * validate() and valueFromText() both strip the typed text with numberPart(), so they agree on
 * what the number is. fixup() replaces unfinished text with the current value.
 */
#include "UI/Helpers/SecondsSpinBox.h"

#include <cmath>

namespace quorvel {

SecondsSpinBox::SecondsSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
  setDecimals(2);
}

QString SecondsSpinBox::format(double seconds, const QLocale& locale) {
  QLocale plain = locale;
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  QString text = plain.toString(seconds, 'f', 2);
  const QString point = plain.decimalPoint();
  // Zeros are cut only behind a decimal point: 120 becomes "120.00" and then "120s", 0.5 becomes
  // "0.50" and then "0.5s".
  if (text.contains(point)) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(point)) text.chop(point.size());
  }
  return text + QLatin1Char('s');
}

QString SecondsSpinBox::numberPart(const QString& text) {
  QString number = text.trimmed();
  if (number.endsWith(QLatin1Char('s'), Qt::CaseInsensitive)) number.chop(1);
  return number.trimmed();
}

QString SecondsSpinBox::textFromValue(double value) const { return format(value, locale()); }

double SecondsSpinBox::valueFromText(const QString& text) const {
  bool ok = false;
  const double value = locale().toDouble(numberPart(text), &ok);
  return ok ? value : this->value();
}

QValidator::State SecondsSpinBox::validate(QString& input, int& pos) const {
  const QString number = numberPart(input);
  const QString point = locale().decimalPoint();
  if (number.isEmpty() || number == point || number == locale().negativeSign() ||
      number == locale().positiveSign())
    return QValidator::Intermediate;
  bool ok = false;
  double value = locale().toDouble(number, &ok);
  // If the locale refuses a number ending in its decimal point, such as "5.", it is read without
  // the point so that typing can go on.
  if (!ok && number.endsWith(point)) value = locale().toDouble(number.chopped(point.size()), &ok);
  if (!ok || !std::isfinite(value)) return QValidator::Invalid;
  // More typing may bring the number into range: with a minimum of 10, "1" can still become "15".
  if (value < minimum() || value > maximum()) return QValidator::Intermediate;
  return QValidator::Acceptable;
}

void SecondsSpinBox::fixup(QString& input) const { input = textFromValue(value()); }

}  // namespace quorvel

#include "moc_SecondsSpinBox.cpp"
