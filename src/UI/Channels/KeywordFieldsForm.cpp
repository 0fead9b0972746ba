/*
 * Shows one keyword's fields and stores each change as soon as it is made. Handlers pass a small
 * change to write(), which reads the current keyword, applies the change, stores the result and
 * calls refresh() to set the controls from the binding again. The form keeps no copy of the
 * keyword, so the binding remains the single source of what is shown. It displays errors but does
 * not judge the text: the owner listens to textEdited() and calls setError().
 */
#include "UI/Channels/KeywordFieldsForm.h"

#include "DocumentSchema/PlatformConversions.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Helpers/PlaceholderOverlay.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

namespace quorvel {

KeywordFieldsForm::KeywordFieldsForm(Binding<Keyword> keyword, QWidget* parent)
    : QWidget(parent), keyword_(std::move(keyword)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  first_ = FormStyle::section();
  auto* firstLayout = new QVBoxLayout(first_);
  auto* textRow = new QHBoxLayout;
  textRow->addWidget(FormStyle::plainLabel(tr("Keyword")));
  textRow->addStretch(1);
  text_ = new QLineEdit;
  text_->setObjectName(QStringLiteral("keywordText"));
  text_->setAccessibleName(tr("Keyword"));
  text_->setPlaceholderText(tr("Keyword"));
  text_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
  text_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  textRow->addWidget(text_, 2);
  firstLayout->addLayout(textRow);
  sensitive_ = new QCheckBox(tr("Sensitive"));
  sensitive_->setObjectName(QStringLiteral("keywordSensitive"));
  firstLayout->addWidget(sensitive_);
  firstLayout->addWidget(FormStyle::caption(tr("Hides the keyword in the user interface and replaces it with asterisks.")));
  error_ = FormStyle::errorLabel();
  error_->setObjectName(QStringLiteral("keywordError"));
  firstLayout->addWidget(error_);
  layout->addWidget(first_);

  display_ = FormStyle::section(tr("Display Options"));
  auto* displayLayout = new QVBoxLayout(display_);
  auto* highlightRow = new QHBoxLayout;
  highlight_ = new QCheckBox(tr("Highlight"));
  highlight_->setObjectName(QStringLiteral("keywordHighlight"));
  highlightRow->addWidget(highlight_);
  color_ = new QToolButton;
  color_->setObjectName(QStringLiteral("keywordColor"));
  color_->setAccessibleName(tr("Highlight Color"));
  color_->setAutoRaise(true);
  highlightRow->addWidget(color_);
  highlightRow->addStretch(1);
  displayLayout->addLayout(highlightRow);
  auto* replacementRow = new QHBoxLayout;
  replacementRow->addWidget(FormStyle::plainLabel(tr("Replacement Text")));
  replacement_ = new QLineEdit;
  replacement_->setObjectName(QStringLiteral("keywordReplacement"));
  replacement_->setAccessibleName(tr("Replacement Text"));
  replacementRow->addWidget(replacement_, 1);
  displayLayout->addLayout(replacementRow);
  placeholder_ = placeholder(replacement_, tr("Optional"), true);
  layout->addWidget(display_);

  connect(text_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Stores first and emits second, because a listener may read the keyword through its own
    // binding and must find the new text there.
    write([&text](Keyword& k) { k.text = text; });
    emit textEdited(text);
  });
  // toggled() fires for changes made by code as well as by the user, unlike the textEdited() used
  // for the text fields.
  connect(sensitive_, &QCheckBox::toggled, this, [this](bool on) { write([on](Keyword& k) { k.isSensitive = on; }); });
  connect(highlight_, &QCheckBox::toggled, this,
          [this](bool on) { write([on](Keyword& k) { k.shouldHighlight = on; }); });
  connect(replacement_, &QLineEdit::textEdited, this,
          [this](const QString& text) { write([&text](Keyword& k) { k.replacementText = text; }); });
  connect(color_, &QToolButton::clicked, this, [this] {
    // The colour is read on each click, so the dialog starts from the one stored now.
    auto* dialog = new QColorDialog(displayColor(keyword_.get().highlightColor, false).toQColor(), this);
    dialog->setOption(QColorDialog::ShowAlphaChannel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, &KeywordFieldsForm::pickColor);
    dialog->open();
  });
  // Fills the controls last, when the widgets it touches, the placeholder included, all exist.
  refresh();
}

void KeywordFieldsForm::pickColor(const QColor& color) {
  // A colour may arrive in another form such as HSV, so it is converted to RGB before its
  // components are taken.
  write([&color](Keyword& k) { k.highlightColor = makeColor(color.toRgb()); });
}

void KeywordFieldsForm::setError(const QString& message) {
  if (message.isEmpty()) {
    error_->clear();
    error_->hide();
  } else {
    FormStyle::showError(error_, message);
  }
}

// Reads the keyword afresh instead of using a remembered one, so that a change to one field does
// not undo what was changed elsewhere in the others. If the text was altered meanwhile, ticking
// "Highlight" keeps the new text. `change` runs before this returns, which is why the handlers may
// capture their text by reference.
void KeywordFieldsForm::write(const std::function<void(Keyword&)>& change) {
  Keyword keyword = keyword_.get();
  change(keyword);
  keyword_.set(keyword);
  refresh();
}

void KeywordFieldsForm::refresh() {
  const Keyword keyword = keyword_.get();
  // Swapping the echo mode keeps the text.
  text_->setEchoMode(keyword.isSensitive ? QLineEdit::Password : QLineEdit::Normal);
  FormStyle::setText(text_, keyword.text);
  FormStyle::setChecked(sensitive_, keyword.isSensitive);
  FormStyle::setChecked(highlight_, keyword.shouldHighlight);
  // Switching the highlight off only hides the colour button; the stored colour stays and is back
  // when the highlight is switched on again.
  color_->setVisible(keyword.shouldHighlight);
  QPixmap swatch(28, 16);
  // The well shows the colour without its opacity.
  swatch.fill(displayColor(keyword.highlightColor, false).toQColor());
  color_->setIcon(QIcon(swatch));
  FormStyle::setText(replacement_, keyword.replacementText);
  // The hint depends on the stored replacement, so it goes away with the first character typed and
  // returns when the field is emptied.
  placeholder_->setShown(keyword.replacementText.isEmpty());
}

}  // namespace quorvel

#include "moc_KeywordFieldsForm.cpp"
