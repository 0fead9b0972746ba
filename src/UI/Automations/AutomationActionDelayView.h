#pragma once

#include "UI/Helpers/Binding.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <optional>

namespace quorvel {

// The wait before a step: a title, a seconds field, a stepper and an info button whose popup
// says what the wait means. The field takes any number it can read (the stepper stays within
// 0 to 10 s); text it cannot read, and waits too long for the engine to count in
// milliseconds, leave the stored value as it was.
class AutomationActionDelayView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kStepperMinimum = 0;
  static constexpr double kStepperMaximum = 10;
  static constexpr double kStep = 0.1;
  static constexpr int kFieldWidth = 56;

  AutomationActionDelayView(const QString& title, Binding<double> value, QWidget* parent = nullptr);

  // In the user's locale with 0 to 2 fraction digits, "s" after numbers that are not negative:
  // 0s, 0.5s, 1.25s, -1.
  static QString format(double seconds);
  // Lenient: blanks and an "s" after the number are allowed, and a full stop is read as the
  // decimal separator also where the locale uses a comma. None for text that is no number, and
  // for waits that are not finite or whose milliseconds do not fit a signed 64-bit count.
  static std::optional<double> parse(const QString& text);

  void refresh();
  void stepUp();
  void stepDown();
  // Reads the field and writes what it holds (what Return and leaving the field do).
  void commit();

  QLabel* titleLabel() const { return title_; }
  QLineEdit* field() const { return field_; }
  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }
  QToolButton* infoButton() const { return info_; }
  bool isShowingInfo() const { return showInfo_; }
  QLabel* infoText() const { return infoText_; }

 private:
  void write(double seconds);
  void setShowInfo(bool show);

  Binding<double> value_;
  bool showInfo_ = false;
  QLabel* title_;
  QLineEdit* field_;
  QToolButton* up_;
  QToolButton* down_;
  QToolButton* info_;
  QFrame* popup_;
  QLabel* infoText_;
};

}  // namespace quorvel
