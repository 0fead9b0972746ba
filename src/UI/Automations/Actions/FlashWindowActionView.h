#pragma once

#include "Automation/AutomationAction.h"
#include "UI/Helpers/Binding.h"

#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace quorvel {

class StepperTextField;

// The settings of a flash-window action: mode, colour with opacity, duration of one flash,
// repeats (timed mode only), text and its size, and the cooldown. The flash's id is never
// touched. Bounded fields refuse typed values outside their ranges.
// Value passing: reads `flashWindow` on refresh() and writes it through the binding on every edit.
class FlashWindowActionView : public QWidget {
  Q_OBJECT

 public:
  explicit FlashWindowActionView(Binding<FlashWindowPayload> flashWindow, QWidget* parent = nullptr);

  void refresh();

  // What the colour well does with a colour the user picked (an invalid colour is stored as
  // opaque mid-grey).
  void chooseColor(const QColor& color);
  // The colour the well shows for the stored components.
  static QColor displayColor(const QVColor& color);

  QComboBox* modePicker() const { return mode_; }
  QPushButton* colorWell() const { return colorWell_; }
  // Open while the user picks a colour.
  QColorDialog* colorDialog() const { return dialog_; }
  StepperTextField* durationField() const { return duration_; }
  StepperTextField* repeatsField() const { return repeats_; }
  QLineEdit* textField() const { return text_; }
  StepperTextField* fontSizeField() const { return fontSize_; }
  StepperTextField* cooldownField() const { return cooldown_; }
  QLabel* cooldownHelp() const { return cooldownHelp_; }
  QLabel* untilAcknowledgedNote() const { return untilAcknowledged_; }

 private:
  void write(const std::function<void(FlashWindowPayload&)>& change);
  void openColorDialog();

  Binding<FlashWindowPayload> flashWindow_;
  QFormLayout* form_;
  QComboBox* mode_;
  QPushButton* colorWell_;
  QPointer<QColorDialog> dialog_;
  StepperTextField* duration_;
  StepperTextField* repeats_;
  QLineEdit* text_;
  StepperTextField* fontSize_;
  StepperTextField* cooldown_;
  QLabel* cooldownHelp_;
  QLabel* untilAcknowledged_;
};

}  // namespace quorvel
