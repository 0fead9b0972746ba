#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace quorvel {

// A labelled text field for passwords: while hidden it shows dots, and an eye button (shown
// only while there is text) reveals or hides the text. When the field is shown, stored text
// starts hidden and an empty field starts in clear text.
class SensitiveTextField : public QWidget {
  Q_OBJECT

 public:
  SensitiveTextField(const QString& title, const QString& text, const QString& prompt = {},
                     QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);

  bool isTextHidden() const { return hidden_; }
  void setTextHidden(bool hidden);

  // Accessible names of the eye button: "Show" while the text is hidden, "Hide" otherwise.
  static QString eyeButtonName(bool hidden);

  QLabel* titleLabel() const { return title_; }
  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* eyeButton() const { return eye_; }

 signals:
  void textChanged(const QString& text);
  void textHiddenChanged(bool hidden);

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void updateEye();

  QLabel* title_;
  QLineEdit* edit_;
  QToolButton* eye_;
  bool hidden_ = false;
};

}  // namespace quorvel
