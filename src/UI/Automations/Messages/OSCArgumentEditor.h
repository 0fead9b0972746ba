#pragma once

#include "Control/OSCArgument.h"
#include "UI/Helpers/Binding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

namespace quorvel {

// One OSC argument: a type picker and the value control of the type (integer, decimal or text
// field, or a check box; nothing for an impulse, blob or null). Choosing another type replaces
// the value by that type's default; choosing the shown type again keeps it. Every edit is written through the binding at once; call
// refresh() after the bound value changed elsewhere.
class OSCArgumentEditor : public QWidget {
  Q_OBJECT

 public:
  explicit OSCArgumentEditor(Binding<OSCArgument> argument, QWidget* parent = nullptr);

  void refresh();

  QComboBox* typePicker() const { return type_; }
  // The value control on screen, or null; at most one of these is visible.
  QLineEdit* intField() const { return int_; }
  QLineEdit* floatField() const { return float_; }
  QLineEdit* stringField() const { return string_; }
  QCheckBox* boolBox() const { return bool_; }

 private:
  void typeChosen(int index);
  void commitNumber(QLineEdit* field);

  Binding<OSCArgument> argument_;
  QComboBox* type_;
  QLineEdit* int_;
  QLineEdit* float_;
  QLineEdit* string_;
  QCheckBox* bool_;
};

}  // namespace quorvel
