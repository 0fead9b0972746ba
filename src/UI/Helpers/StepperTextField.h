#pragma once

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QWidget>

namespace quorvel {

// A labelled number field with a stepper, held to a closed range: typed text outside the
// range is refused, and the stepper stops at both ends. Only accepted values are reported, typed
// ones when committed (Return or focus out).
class StepperTextField : public QWidget {
  Q_OBJECT

 public:
  // Whole numbers, no fraction digits.
  StepperTextField(const QString& title, int value, int minimum, int maximum, int step, int fieldWidth,
                   QWidget* parent = nullptr);
  // Decimal numbers with `decimals` fraction digits.
  StepperTextField(const QString& title, double value, double minimum, double maximum, double step,
                   int decimals, int fieldWidth, QWidget* parent = nullptr);
  // Decimal numbers shown and read by a field of the caller's making (a text format of its
  // own, such as SecondsSpinBox); the row takes the field over and sets its range and step.
  StepperTextField(const QString& title, QDoubleSpinBox* field, double value, double minimum, double maximum,
                   double step, int fieldWidth, QWidget* parent = nullptr);

  double value() const;
  void setValue(double value);
  double minimum() const;
  double maximum() const;

  QLabel* titleLabel() const { return title_; }
  QAbstractSpinBox* field() const { return field_; }

 signals:
  void valueChanged(double value);

 private:
  void build(const QString& title, int fieldWidth);

  QLabel* title_ = nullptr;
  QAbstractSpinBox* field_ = nullptr;
};

}  // namespace quorvel
