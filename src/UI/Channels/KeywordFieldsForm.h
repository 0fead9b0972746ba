#pragma once

#include "Model/Keyword.h"
#include "UI/Helpers/Binding.h"

#include <QCheckBox>
#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace quorvel {

class PlaceholderOverlay;

// The fields of one keyword, in two form sections: the text (masked while the keyword is
// sensitive) with the sensitive switch and an error footer, then "Display Options" with the
// highlight switch and colour and the replacement text. Every change is written through the
// binding at once; the owner checks the text when textEdited() fires.
class KeywordFieldsForm : public QWidget {
  Q_OBJECT

 public:
  explicit KeywordFieldsForm(Binding<Keyword> keyword, QWidget* parent = nullptr);

  // Re-reads the keyword.
  void refresh();
  // The footer under the first section; hidden for an empty message.
  void setError(const QString& message);

  QGroupBox* firstSection() const { return first_; }
  QGroupBox* displaySection() const { return display_; }
  QLineEdit* textField() const { return text_; }
  QCheckBox* sensitiveSwitch() const { return sensitive_; }
  QLabel* errorLabel() const { return error_; }
  QCheckBox* highlightSwitch() const { return highlight_; }
  QToolButton* colorButton() const { return color_; }
  QLineEdit* replacementField() const { return replacement_; }
  PlaceholderOverlay* replacementPlaceholder() const { return placeholder_; }

  // Stores a picked colour (red, green, blue and alpha in sRGB), as the colour dialog does.
  void pickColor(const QColor& color);

 signals:
  void textEdited(const QString& text);

 private:
  void write(const std::function<void(Keyword&)>& change);

  Binding<Keyword> keyword_;
  QGroupBox* first_;
  QGroupBox* display_;
  QLineEdit* text_;
  QCheckBox* sensitive_;
  QLabel* error_;
  QCheckBox* highlight_;
  QToolButton* color_;
  QLineEdit* replacement_;
  PlaceholderOverlay* placeholder_;
};

}  // namespace quorvel
