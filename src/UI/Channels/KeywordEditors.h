#pragma once

#include "Model/Keyword.h"
#include "Model/KeywordValidation.h"
#include "Model/SessionConfiguration.h"
#include "UI/Helpers/Binding.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class KeywordFieldsForm;
class KeywordRow;

// "Keyword cannot be empty.", "Keyword already exists!", or empty for a valid text.
QString keywordValidationMessage(KeywordValidation validation);

// A keyword list edited in place: one row per keyword (clicking one, or its "Edit" menu item,
// calls `onEdit`; "Delete" or the Delete key removes it) and an inline field whose text is
// checked as it is typed and appended by the add button or Return while it is valid.
class KeywordListEditor : public QGroupBox {
  Q_OBJECT

 public:
  static constexpr int kMaximumVisibleRows = 8;

  KeywordListEditor(Binding<QList<Keyword>> keywords, bool showHeader, std::function<void(const QUuid&)> onEdit,
                    QWidget* parent = nullptr);
  // Re-reads the list; rows are rebuilt only when it changed.
  void refresh();

  // One item per keyword, in list order; the item's text is the keyword's text.
  QListWidget* list() const { return list_; }
  QLineEdit* newKeywordField() const { return field_; }
  QToolButton* addButton() const { return add_; }
  // The footer: the check's error while the field holds text that fails it.
  QLabel* messageLabel() const { return message_; }
  KeywordRow* rowAt(int index) const;
  // Adds the field's text when it is valid (what the add button and Return do).
  void addKeyword();
  // Removes every keyword with this id.
  void deleteKeyword(const QUuid& id);
  // The row menu ("Edit", "Delete") of the keyword at `index`.
  QMenu* makeRowMenu(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void checkField();
  void showCheck();
  void fitListHeight();

  Binding<QList<Keyword>> keywords_;
  std::function<void(const QUuid&)> onEdit_;
  QList<Keyword> shown_;
  bool built_ = false;
  KeywordValidation fieldCheck_ = KeywordValidation::empty;
  QListWidget* list_;
  QLineEdit* field_;
  QToolButton* add_;
  QLabel* message_;
};

// The editor of one keyword; every change is written at once. The text is checked with
// `validate` on every change and the error shown under the first section; a failing text is
// stored all the same.
class KeywordDetailsView : public QWidget {
  Q_OBJECT

 public:
  KeywordDetailsView(Binding<Keyword> keyword, std::function<KeywordValidation(const QString&, const Keyword&)> validate,
                     std::function<void(const Keyword&)> remove, QWidget* parent = nullptr);
  void refresh();

  KeywordFieldsForm* fields() const { return fields_; }
  QLineEdit* textField() const;
  QLabel* messageLabel() const;
  QCheckBox* highlightBox() const;
  QLineEdit* replacementField() const;
  QCheckBox* sensitiveBox() const;
  QPushButton* deleteButton() const { return delete_; }

 private:
  void validate();

  Binding<Keyword> keyword_;
  std::function<KeywordValidation(const QString&, const Keyword&)> validate_;
  std::function<void(const Keyword&)> remove_;
  KeywordFieldsForm* fields_;
  QPushButton* delete_;
};

}  // namespace quorvel
