#pragma once

#include "Model/Keyword.h"
#include "Model/SessionConfiguration.h"
#include "UI/Helpers/Binding.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

// Checks a keyword text against a list: empty, or the same text (ignoring case) as a keyword
// of the list other than the one being edited.
KeywordValidation validateKeywordText(const QString& text, const std::optional<QUuid>& editedID,
                                      const QList<Keyword>& keywords);
// "Keyword cannot be empty.", "Keyword already exists!", or empty for a valid text.
QString keywordValidationMessage(KeywordValidation validation);

// An item's own keyword list: the keywords (opened with `onEdit`) and a field that appends a
// new, valid keyword.
class KeywordListEditor : public QGroupBox {
  Q_OBJECT

 public:
  KeywordListEditor(Binding<QList<Keyword>> keywords, bool showHeader, std::function<void(const QUuid&)> onEdit,
                    QWidget* parent = nullptr);
  void refresh();

  QListWidget* list() const { return list_; }
  QLineEdit* newKeywordField() const { return field_; }
  QLabel* messageLabel() const { return message_; }
  // Adds the field's text when it is valid (what Return does).
  void addKeyword();

 private:
  Binding<QList<Keyword>> keywords_;
  std::function<void(const QUuid&)> onEdit_;
  QListWidget* list_;
  QLineEdit* field_;
  QLabel* message_;
};

// The editor of one keyword; every change is written at once. The text is checked with
// `validate` on every change, and the error shown under the field.
class KeywordDetailsView : public QWidget {
  Q_OBJECT

 public:
  KeywordDetailsView(Binding<Keyword> keyword, std::function<KeywordValidation(const QString&, const Keyword&)> validate,
                     std::function<void(const Keyword&)> remove, QWidget* parent = nullptr);
  void refresh();

  QLineEdit* textField() const { return text_; }
  QLabel* messageLabel() const { return message_; }
  QCheckBox* highlightBox() const { return highlight_; }
  QLineEdit* replacementField() const { return replacement_; }
  QCheckBox* sensitiveBox() const { return sensitive_; }
  QPushButton* deleteButton() const { return delete_; }

 private:
  void write(const std::function<void(Keyword&)>& change);
  void validate();

  Binding<Keyword> keyword_;
  std::function<KeywordValidation(const QString&, const Keyword&)> validate_;
  std::function<void(const Keyword&)> remove_;
  QLineEdit* text_;
  QLabel* message_;
  QCheckBox* highlight_;
  QLineEdit* replacement_;
  QCheckBox* sensitive_;
  QPushButton* delete_;
};

}  // namespace quorvel
