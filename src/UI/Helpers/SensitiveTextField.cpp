/*
 * Lays out a title, a line edit and an eye button, and keeps the echo mode and the eye in step
 * with hidden_. After construction both the eye button and showEvent() change hidden_ through
 * setTextHidden(). Edits arrive through the line edit's own signal, which refreshes the eye before
 * textChanged is passed on.
 */
#include "UI/Helpers/SensitiveTextField.h"

#include "UI/Helpers/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QShowEvent>

namespace quorvel {

SensitiveTextField::SensitiveTextField(const QString& title, const QString& text, const QString& prompt,
                                       QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), edit_(new QLineEdit(this)), eye_(new QToolButton(this)) {
  title_->setTextFormat(Qt::PlainText);
  title_->setText(title);
  title_->setBuddy(edit_);
  edit_->setAccessibleName(title);
  edit_->setPlaceholderText(prompt);
  edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // No prediction or learning of what is typed here.
  edit_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  // Set before the signal is connected below, so the initial text emits no textChanged.
  edit_->setText(text);
  eye_->setAutoRaise(true);
  // Tab reaches the button but a click does not focus it, so revealing the text with the mouse
  // leaves the keyboard in the field.
  eye_->setFocusPolicy(Qt::TabFocus);
  eye_->setCursor(Qt::ArrowCursor);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(title_);
  layout->addStretch(1);
  layout->addWidget(edit_);
  layout->addWidget(eye_);

  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& value) {
    updateEye();
    emit textChanged(value);
  });
  connect(eye_, &QToolButton::clicked, this, [this] { setTextHidden(!hidden_); });
  edit_->setEchoMode(QLineEdit::Normal);
  updateEye();
}

QString SensitiveTextField::text() const { return edit_->text(); }

void SensitiveTextField::setText(const QString& text) {
  // Setting a line edit's text moves the cursor to the end and clears the undo history, so equal
  // text is left alone.
  if (text != edit_->text()) edit_->setText(text);
}

void SensitiveTextField::setTextHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  edit_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
  updateEye();
  emit textHiddenChanged(hidden);
}

QString SensitiveTextField::eyeButtonName(bool hidden) {
  return hidden ? QStringLiteral("Show") : QStringLiteral("Hide");
}

void SensitiveTextField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, as when a minimised window is restored; the
  // user's choice to reveal the text then stays.
  if (!event->spontaneous()) setTextHidden(!edit_->text().isEmpty());
}

void SensitiveTextField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) updateEye();
}

void SensitiveTextField::updateEye() {
  eye_->setVisible(!edit_->text().isEmpty());
  eye_->setIcon(symbolIcon(hidden_ ? Symbol::eyeSlash : Symbol::eye, QPalette::PlaceholderText));
  eye_->setAccessibleName(eyeButtonName(hidden_));
  eye_->setToolTip(eyeButtonName(hidden_));
}

}  // namespace quorvel

#include "moc_SensitiveTextField.cpp"
