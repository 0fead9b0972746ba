#pragma once

#include "UI/Helpers/Binding.h"

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <map>

namespace quorvel {

// "Add Header", which opens a row with "Key", "Value", "Add" and "Cancel". "Add" stores the
// name and value exactly as typed (an existing name with the same spelling gets the new
// value) and closes the row; it is disabled while the name is empty. The typed text lives
// as long as this widget.
// Value passing: writes `headers` through the binding on "Add"; it reads it only then.
class AddHeaderButton : public QWidget {
  Q_OBJECT

 public:
  using Headers = std::map<QString, QString>;

  explicit AddHeaderButton(Binding<Headers> headers, QWidget* parent = nullptr);

  bool isAdding() const { return adding_; }
  void setAdding(bool adding);
  // What the "Add" and "Cancel" buttons do.
  void add();
  void cancel();

  QPushButton* addHeaderButton() const { return open_; }
  QWidget* entryRow() const { return row_; }
  QLineEdit* keyField() const { return key_; }
  QLineEdit* valueField() const { return value_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  void update();

  Binding<Headers> headers_;
  bool adding_ = false;
  QPushButton* open_;
  QWidget* row_;
  QLineEdit* key_;
  QLineEdit* value_;
  QPushButton* add_;
  QPushButton* cancel_;
};

}  // namespace quorvel
