/*
 * Edits a list of keywords and, separately, the details of a single one, both through bindings
 * rather than data of their own. In the list, adding or deleting reads the whole list, changes the
 * copy, writes it back and calls refresh(), which compares it with the last list shown to decide
 * how much to redraw. The details view leaves the fields and their writing to a KeywordFieldsForm
 * and adds validation and a delete button. Changes made elsewhere appear once refresh() is called.
 */
#include "UI/Channels/KeywordEditors.h"

#include "UI/Channels/FormStyle.h"
#include "UI/Channels/KeywordFieldsForm.h"
#include "UI/Channels/KeywordRow.h"
#include "UI/Helpers/KeyboardContextMenu.h"
#include "UI/Icons/SymbolSet.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Draws the row's background and selection; the row widget draws the keyword itself.
class BackgroundOnlyDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // The item keeps the keyword's text as data, but painting it would show it a second time beneath
  // the row widget, and in clear under the blur of a sensitive keyword.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text.clear();
  }
};

QIcon symbol(const QWidget* widget, const QString& name) {
  return SymbolSet::icon(name, widget->palette().color(QPalette::WindowText));
}

}  // namespace

QString keywordValidationMessage(KeywordValidation validation) {
  switch (validation) {
    case KeywordValidation::empty: return QStringLiteral("Keyword cannot be empty.");
    case KeywordValidation::duplicate: return QStringLiteral("Keyword already exists!");
    case KeywordValidation::valid: break;
  }
  // A valid result leaves the switch and gives an empty message, which
  // KeywordFieldsForm::setError() takes as the order to hide its label.
  return {};
}

KeywordListEditor::KeywordListEditor(Binding<QList<Keyword>> keywords, bool showHeader,
                                     std::function<void(const QUuid&)> onEdit, QWidget* parent)
    : QGroupBox(showHeader ? QStringLiteral("Keywords") : QString(), parent),
      keywords_(std::move(keywords)),
      onEdit_(std::move(onEdit)) {
  setObjectName(QStringLiteral("keywordsSection"));
  // As tall as its rows, field and message: extra room stays below the section.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget;
  list_->setAccessibleName(QStringLiteral("Keywords"));
  list_->setObjectName(QStringLiteral("keywordList"));
  list_->setItemDelegate(new BackgroundOnlyDelegate(list_));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setUniformItemSizes(true);
  layout->addWidget(list_);

  auto* row = new QHBoxLayout;
  field_ = new QLineEdit;
  field_->setObjectName(QStringLiteral("newKeywordField"));
  field_->setAccessibleName(QStringLiteral("Enter New Keyword"));
  field_->setPlaceholderText(QStringLiteral("New Keyword"));
  row->addWidget(field_, 1);
  add_ = new QToolButton;
  add_->setObjectName(QStringLiteral("addKeyword"));
  add_->setAccessibleName(QStringLiteral("Add Keyword"));
  add_->setToolTip(QStringLiteral("Add Keyword"));
  add_->setAutoRaise(true);
  add_->setIcon(symbol(this, QStringLiteral("plus.circle")));
  if (add_->icon().isNull()) add_->setText(QStringLiteral("+"));
  // The field starts empty and sends no textChanged() until something is entered, so the button
  // has to be switched off by hand here.
  add_->setEnabled(false);
  row->addWidget(add_);
  layout->addLayout(row);
  message_ = FormStyle::errorLabel();
  message_->setObjectName(QStringLiteral("keywordError"));
  layout->addWidget(message_);

  connect(field_, &QLineEdit::returnPressed, this, &KeywordListEditor::addKeyword);
  connect(add_, &QToolButton::clicked, this, &KeywordListEditor::addKeyword);
  // textChanged() rather than textEdited(), so that clearing the field from addKeyword() runs the
  // check too.
  connect(field_, &QLineEdit::textChanged, this, &KeywordListEditor::checkField);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (onEdit_) onEdit_(item->data(Qt::UserRole).toUuid());
  });
  connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& position) {
    // A click below the last row finds no item, which gives row -1 and no menu.
    const int index = list_->row(list_->itemAt(position));
    if (index < 0) return;
    QMenu* menu = makeRowMenu(index);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list_->viewport()->mapToGlobal(position));
  });
  KeyboardContextMenu::install(list_);
  // The desktop's way to remove the selected row: Delete or Backspace.
  list_->installEventFilter(this);
  refresh();
}

bool KeywordListEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning true keeps the key from the list's own handling. Without a current item the key
    // passes through as usual.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && list_->currentItem()) {
      deleteKeyword(list_->currentItem()->data(Qt::UserRole).toUuid());
      return true;
    }
  }
  return QGroupBox::eventFilter(watched, event);
}

// Gives null for an index outside the list.
KeywordRow* KeywordListEditor::rowAt(int index) const {
  auto* item = list_->item(index);
  return item ? qobject_cast<KeywordRow*>(list_->itemWidget(item)) : nullptr;
}

// The menu belongs to the editor, and the caller shows it. An index outside the list gives a menu
// without actions.
QMenu* KeywordListEditor::makeRowMenu(int index) {
  auto* menu = new QMenu(this);
  auto* item = list_->item(index);
  if (!item) return menu;
  // The actions keep the ID, not the index, so they still reach the right keyword if rows shift
  // while the menu is open.
  const QUuid id = item->data(Qt::UserRole).toUuid();
  QPointer<KeywordListEditor> self(this);
  menu->addAction(symbol(this, QStringLiteral("gear")), QStringLiteral("Edit"), this, [this, id] {
    if (onEdit_) onEdit_(id);
  });
  menu->addAction(symbol(this, QStringLiteral("trash")), QStringLiteral("Delete"), this,
                  [this, id] { deleteKeyword(id); });
  return menu;
}

void KeywordListEditor::refresh() {
  const auto keywords = keywords_.get();
  // `built_` lets the first call through even for an empty list: that equals the initial `shown_`,
  // and returning here would skip hiding the list and setting its height.
  if (built_ && keywords == shown_) return;
  built_ = true;
  // Rows can be kept only if the same IDs stand in the same order. Going from IDs A, B to B, A, or
  // to A alone, rebuilds them all; a new text for A updates its row in place.
  const bool sameRows = keywords.size() == shown_.size() &&
                        std::equal(keywords.begin(), keywords.end(), shown_.begin(),
                                   [](const Keyword& a, const Keyword& b) { return a.id == b.id; });
  // From here on `shown_` describes the rows, so the code below must bring them in line with it,
  // or a later call with an equal list would return early over stale rows.
  shown_ = keywords;
  if (sameRows) {
    // Same keywords, other contents: update the rows in place.
    for (int i = 0; i < keywords.size(); ++i) {
      list_->item(i)->setText(keywords[i].text);
      if (auto* row = rowAt(i)) row->setKeyword(keywords[i]);
    }
  } else {
    list_->clear();
    for (const auto& keyword : keywords) {
      auto* item = new QListWidgetItem(keyword.text);
      item->setData(Qt::UserRole, keyword.id);
      list_->addItem(item);
      auto* row = new KeywordRow(keyword);
      // As wide as the list, however long the texts: the row cuts them to fit.
      item->setSizeHint(QSize(row->minimumSizeHint().width(), row->sizeHint().height()));
      // The row sits over the list's item, which is what the pointer rests on.
      const QPersistentModelIndex index = list_->model()->index(list_->row(item), 0);
      connect(row, &KeywordRow::toolTipChanged, list_, [this, index](const QString& tip) {
        if (index.isValid()) list_->model()->setData(index, tip, Qt::ToolTipRole);
      });
      // The row may have set its tooltip in its constructor, before the connection above existed,
      // so the first value is copied by hand.
      item->setToolTip(row->toolTip());
      list_->setItemWidget(item, row);
    }
  }
  list_->setVisible(!keywords.isEmpty());
  fitListHeight();
}

void KeywordListEditor::fitListHeight() {
  // The list is as tall as its rows, up to a limit after which it scrolls; left to its own
  // size hint it would show a fixed, mostly empty box.
  const int rows = std::min(list_->count(), kMaximumVisibleRows);
  int height = 2 * list_->frameWidth();
  for (int i = 0; i < rows; ++i) height += list_->sizeHintForRow(i) + 2 * list_->spacing();
  list_->setFixedHeight(height);
}

// Runs on each change of the field and keeps the result in `fieldCheck_`, from which showCheck()
// sets both the button and the message.
void KeywordListEditor::checkField() {
  fieldCheck_ = validateKeywordText(field_->text(), std::nullopt, keywords_.get(), QLocale());
  showCheck();
}

void KeywordListEditor::showCheck() {
  add_->setEnabled(fieldCheck_ == KeywordValidation::valid);
  // An empty field keeps the button off without saying why.
  if (field_->text().isEmpty() || fieldCheck_ == KeywordValidation::valid) {
    message_->clear();
    message_->hide();
  } else {
    FormStyle::showError(message_, keywordValidationMessage(fieldCheck_));
  }
}

void KeywordListEditor::addKeyword() {
  auto keywords = keywords_.get();
  // The list may have changed since the text was checked (an edit elsewhere); check again.
  fieldCheck_ = validateKeywordText(field_->text(), std::nullopt, keywords, QLocale());
  if (fieldCheck_ != KeywordValidation::valid) {
    showCheck();
    return;
  }
  Keyword keyword;
  keyword.text = field_->text();
  keywords.append(keyword);
  // The list is stored before the field is cleared: clearing triggers checkField(), which reads
  // the list again.
  keywords_.set(keywords);
  field_->clear();
  refresh();
}

void KeywordListEditor::deleteKeyword(const QUuid& id) {
  auto keywords = keywords_.get();
  // An unknown ID removes nothing; the unchanged list is still written back, and refresh() then
  // finds nothing to redraw.
  keywords.removeIf([&id](const Keyword& k) { return k.id == id; });
  keywords_.set(keywords);
  refresh();
}

KeywordDetailsView::KeywordDetailsView(Binding<Keyword> keyword,
                                       std::function<KeywordValidation(const QString&, const Keyword&)> validate,
                                       std::function<void(const Keyword&)> remove, QWidget* parent)
    : QWidget(parent), keyword_(std::move(keyword)), validate_(std::move(validate)), remove_(std::move(remove)) {
  setObjectName(QStringLiteral("keywordDetails"));
  auto* layout = new QVBoxLayout(this);
  // The form gets a copy of the same binding, so validate() can read back what the form has
  // written.
  fields_ = new KeywordFieldsForm(keyword_);
  layout->addWidget(fields_);
  auto* actions = new QHBoxLayout;
  delete_ = new QPushButton(QStringLiteral("Delete Keyword"));
  delete_->setObjectName(QStringLiteral("deleteKeyword"));
  delete_->setIcon(symbol(this, QStringLiteral("trash")));
  actions->addWidget(delete_);
  actions->addStretch(1);
  layout->addLayout(actions);
  layout->addStretch(1);

  // The form stores the text before it emits this signal, so validate() already sees the new one.
  connect(fields_, &KeywordFieldsForm::textEdited, this, &KeywordDetailsView::validate);
  connect(delete_, &QPushButton::clicked, this, [this] {
    // The keyword is read at the moment of the click, so the callback gets its latest contents and
    // not those from when the view was built.
    if (remove_) remove_(keyword_.get());
  });
}

QLineEdit* KeywordDetailsView::textField() const { return fields_->textField(); }
QLabel* KeywordDetailsView::messageLabel() const { return fields_->errorLabel(); }
QCheckBox* KeywordDetailsView::highlightBox() const { return fields_->highlightSwitch(); }
QLineEdit* KeywordDetailsView::replacementField() const { return fields_->replacementField(); }
QCheckBox* KeywordDetailsView::sensitiveBox() const { return fields_->sensitiveSwitch(); }

void KeywordDetailsView::validate() {
  const Keyword keyword = keyword_.get();
  // Without a validator each text counts as valid. The whole keyword goes along with its text,
  // which lets the validator know which keyword is being checked.
  const auto result = validate_ ? validate_(keyword.text, keyword) : KeywordValidation::valid;
  fields_->setError(keywordValidationMessage(result));
}

// Updates the fields only; an error already on display stays until the next edit of the text runs
// validate() again.
void KeywordDetailsView::refresh() { fields_->refresh(); }

}  // namespace quorvel

#include "moc_KeywordEditors.cpp"
