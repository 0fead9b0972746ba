#include "UI/Channels/KeywordEditors.h"

#include "UI/Channels/FormStyle.h"

#include <QFormLayout>
#include <QVBoxLayout>

namespace quorvel {

KeywordValidation validateKeywordText(const QString& text, const std::optional<QUuid>& editedID,
                                      const QList<Keyword>& keywords) {
  if (text.isEmpty()) return KeywordValidation::empty;
  for (const auto& keyword : keywords) {
    if (editedID && keyword.id == *editedID) continue;
    if (keyword.text.compare(text, Qt::CaseInsensitive) == 0) return KeywordValidation::duplicate;
  }
  return KeywordValidation::valid;
}

QString keywordValidationMessage(KeywordValidation validation) {
  switch (validation) {
    case KeywordValidation::empty: return QStringLiteral("Keyword cannot be empty.");
    case KeywordValidation::duplicate: return QStringLiteral("Keyword already exists!");
    case KeywordValidation::valid: break;
  }
  return {};
}

KeywordListEditor::KeywordListEditor(Binding<QList<Keyword>> keywords, bool showHeader,
                                     std::function<void(const QUuid&)> onEdit, QWidget* parent)
    : QGroupBox(showHeader ? QStringLiteral("Keywords") : QString(), parent),
      keywords_(std::move(keywords)),
      onEdit_(std::move(onEdit)) {
  setObjectName(QStringLiteral("keywordsSection"));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("keywordList"));
  list_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  list_->setMaximumHeight(160);
  layout->addWidget(list_);
  field_ = new QLineEdit;
  field_->setObjectName(QStringLiteral("newKeywordField"));
  field_->setPlaceholderText(QStringLiteral("Add Keyword"));
  layout->addWidget(field_);
  message_ = FormStyle::errorLabel();
  layout->addWidget(message_);
  connect(field_, &QLineEdit::returnPressed, this, &KeywordListEditor::addKeyword);
  connect(field_, &QLineEdit::textEdited, this, [this] { message_->hide(); });
  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    if (onEdit_) onEdit_(item->data(Qt::UserRole).toUuid());
  });
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (onEdit_) onEdit_(item->data(Qt::UserRole).toUuid());
  });
  refresh();
}

void KeywordListEditor::refresh() {
  const auto keywords = keywords_.get();
  bool same = list_->count() == keywords.size();
  for (int i = 0; same && i < keywords.size(); ++i) {
    same = list_->item(i)->text() == keywords[i].text && list_->item(i)->data(Qt::UserRole).toUuid() == keywords[i].id;
  }
  if (same) return;
  list_->clear();
  for (const auto& keyword : keywords) {
    auto* item = new QListWidgetItem(keyword.text);
    item->setData(Qt::UserRole, keyword.id);
    list_->addItem(item);
  }
  list_->setVisible(!keywords.isEmpty());
}

void KeywordListEditor::addKeyword() {
  const QString text = field_->text();
  auto keywords = keywords_.get();
  const auto validation = validateKeywordText(text, std::nullopt, keywords);
  if (validation != KeywordValidation::valid) {
    // The typed text stays in the field.
    FormStyle::showError(message_, keywordValidationMessage(validation));
    return;
  }
  Keyword keyword;
  keyword.text = text;
  keywords.append(keyword);
  keywords_.set(keywords);
  field_->clear();
  message_->hide();
  refresh();
}

KeywordDetailsView::KeywordDetailsView(Binding<Keyword> keyword,
                                       std::function<KeywordValidation(const QString&, const Keyword&)> validate,
                                       std::function<void(const Keyword&)> remove, QWidget* parent)
    : QWidget(parent), keyword_(std::move(keyword)), validate_(std::move(validate)), remove_(std::move(remove)) {
  setObjectName(QStringLiteral("keywordDetails"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  text_ = new QLineEdit;
  text_->setObjectName(QStringLiteral("keywordText"));
  form->addRow(QStringLiteral("Keyword"), text_);
  message_ = FormStyle::errorLabel();
  form->addRow(message_);
  highlight_ = new QCheckBox(QStringLiteral("Highlight"));
  form->addRow(highlight_);
  replacement_ = new QLineEdit;
  replacement_->setPlaceholderText(QStringLiteral("Optional"));
  form->addRow(QStringLiteral("Replacement"), replacement_);
  sensitive_ = new QCheckBox(QStringLiteral("Case Sensitive"));
  form->addRow(sensitive_);
  layout->addLayout(form);
  delete_ = new QPushButton(QStringLiteral("Delete Keyword"));
  delete_->setObjectName(QStringLiteral("deleteKeyword"));
  layout->addWidget(delete_);
  layout->addStretch(1);

  connect(text_, &QLineEdit::textEdited, this, [this](const QString& text) {
    write([&text](Keyword& keyword) { keyword.text = text; });
    this->validate();
  });
  connect(highlight_, &QCheckBox::toggled, this,
          [this](bool on) { write([on](Keyword& keyword) { keyword.shouldHighlight = on; }); });
  connect(replacement_, &QLineEdit::textEdited, this,
          [this](const QString& text) { write([&text](Keyword& keyword) { keyword.replacementText = text; }); });
  connect(sensitive_, &QCheckBox::toggled, this,
          [this](bool on) { write([on](Keyword& keyword) { keyword.isSensitive = on; }); });
  connect(delete_, &QPushButton::clicked, this, [this] {
    if (remove_) remove_(keyword_.get());
  });
  refresh();
}

void KeywordDetailsView::write(const std::function<void(Keyword&)>& change) {
  Keyword keyword = keyword_.get();
  change(keyword);
  keyword_.set(keyword);
}

void KeywordDetailsView::validate() {
  const Keyword keyword = keyword_.get();
  const auto result = validate_ ? validate_(text_->text(), keyword) : KeywordValidation::valid;
  if (result == KeywordValidation::valid) {
    message_->hide();
  } else {
    FormStyle::showError(message_, keywordValidationMessage(result));
  }
}

void KeywordDetailsView::refresh() {
  const Keyword keyword = keyword_.get();
  FormStyle::setText(text_, keyword.text);
  FormStyle::setChecked(highlight_, keyword.shouldHighlight);
  FormStyle::setText(replacement_, keyword.replacementText);
  FormStyle::setChecked(sensitive_, keyword.isSensitive);
}

}  // namespace quorvel
