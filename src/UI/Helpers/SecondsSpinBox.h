#pragma once

#include <QDoubleSpinBox>
#include <QLocale>
#include <QString>
#include <QValidator>

namespace quorvel {

// A number of seconds with at most two fraction digits and the suffix "s" ("0.5s", "120s").
// Typed text is read leniently in the user's locale, with or without the "s"; a number
// outside the range stays unfinished and is never taken.
class SecondsSpinBox : public QDoubleSpinBox {
  Q_OBJECT

 public:
  explicit SecondsSpinBox(QWidget* parent = nullptr);

  static QString format(double seconds, const QLocale& locale = QLocale());

 protected:
  QString textFromValue(double value) const override;
  double valueFromText(const QString& text) const override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

 private:
  // The number part of typed text, without spaces and the "s".
  static QString numberPart(const QString& text);
};

}  // namespace quorvel
