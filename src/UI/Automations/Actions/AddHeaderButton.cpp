/*
 * Shows a button that swaps places with a key and value entry row, and stores the typed pair in a
 * bound header map. The flag adding_ decides which of the two is visible, and update() derives the
 * widgets' state from it and from the key text. The map is read and written only in add();
 * opening, typing and cancelling leave it alone.
 */
#include "UI/Automations/Actions/AddHeaderButton.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace quorvel {

AddHeaderButton::AddHeaderButton(Binding<Headers> headers, QWidget* parent)
    : QWidget(parent), headers_(std::move(headers)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  open_ = new QPushButton(QStringLiteral("Add Header"));
  open_->setObjectName(QStringLiteral("addHeaderButton"));
  layout->addWidget(open_, 0, Qt::AlignLeading);

  row_ = new QWidget;
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  key_ = new QLineEdit;
  key_->setObjectName(QStringLiteral("headerKeyField"));
  key_->setPlaceholderText(QStringLiteral("Key"));
  key_->setAccessibleName(QStringLiteral("Key"));
  value_ = new QLineEdit;
  value_->setObjectName(QStringLiteral("headerValueField"));
  value_->setPlaceholderText(QStringLiteral("Value"));
  value_->setAccessibleName(QStringLiteral("Value"));
  add_ = new QPushButton(QStringLiteral("Add"));
  add_->setObjectName(QStringLiteral("headerAddButton"));
  cancel_ = new QPushButton(QStringLiteral("Cancel"));
  cancel_->setObjectName(QStringLiteral("headerCancelButton"));
  row->addWidget(key_, 1);
  row->addWidget(value_, 1);
  row->addWidget(add_);
  row->addWidget(cancel_);
  layout->addWidget(row_);

  connect(open_, &QPushButton::clicked, this, [this] { setAdding(true); });
  connect(add_, &QPushButton::clicked, this, &AddHeaderButton::add);
  connect(cancel_, &QPushButton::clicked, this, &AddHeaderButton::cancel);
  connect(key_, &QLineEdit::textChanged, this, &AddHeaderButton::update);
  connect(key_, &QLineEdit::returnPressed, this, &AddHeaderButton::add);
  connect(value_, &QLineEdit::returnPressed, this, &AddHeaderButton::add);
  update();
}

// Passing false hides the row but keeps the typed text, unlike cancel() and add(), which clear
// both fields.
void AddHeaderButton::setAdding(bool adding) {
  adding_ = adding;
  update();
  if (adding_) key_->setFocus();
}

void AddHeaderButton::add() {
  const QString key = key_->text();
  // Return in either field gets here without the button, so its disabled state alone would not
  // keep an empty key out.
  if (key.isEmpty()) return;
  const QString value = value_->text();
  key_->clear();
  value_->clear();
  adding_ = false;
  update();
  // The map is read afresh so that headers changed since the row opened survive. The write comes
  // last, when the row is already closed and no member is needed any more.
  Headers headers = headers_.get();
  headers[key] = value;
  headers_.set(headers);
}

void AddHeaderButton::cancel() {
  adding_ = false;
  key_->clear();
  value_->clear();
  update();
}

void AddHeaderButton::update() {
  open_->setVisible(!adding_);
  row_->setVisible(adding_);
  add_->setEnabled(!key_->text().isEmpty());
}

}  // namespace quorvel

#include "moc_AddHeaderButton.cpp"
