/*
 * Edits a webhook path in a text field and shows the resulting local URL path beneath it. Each
 * edit is normalised and written to the binding, then refresh() reads the stored path back to
 * update the URL row and, if needed, the field. The field's text may therefore differ from the
 * stored path while both normalise to the same thing.
 */
#include "UI/Automations/HTTPWebhookTriggerView.h"

#include "Model/WebhookPath.h"
#include "UI/Settings/SettingsControls.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel {

HTTPWebhookTriggerView::HTTPWebhookTriggerView(Binding<QString> path, QWidget* parent)
    : QWidget(parent), path_(std::move(path)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  field_ = new QLineEdit;
  field_->setPlaceholderText(tr("e.g. my-hook"));
  field_->setAccessibleName(tr("Webhook Path"));
  form->addRow(SettingsControls::plainLabel(tr("Webhook Path")), field_);
  layout->addLayout(form);

  urlRow_ = new QWidget;
  auto* row = new QHBoxLayout(urlRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(SettingsControls::plainLabel(tr("URL")));
  url_ = SettingsControls::plainLabel();
  url_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Makes the path selectable, so it can be copied into the client that sends the request.
  url_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  SettingsControls::makeSecondary(url_);
  row->addWidget(url_, 1);
  layout->addWidget(urlRow_);

  auto* help = SettingsControls::plainLabel(
      tr("Send a POST request to this path to trigger the automation. The request body is available via {value} in "
         "action templates."));
  help->setWordWrap(true);
  QFont caption = help->font();
  // Scaled from the label's own font: 10 pt becomes 8.5 pt.
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  help->setFont(caption);
  SettingsControls::makeSecondary(help);
  layout->addWidget(help);

  // textEdited is emitted for typing but not for setText, so a correction of the field by
  // refresh() does not write the path again.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    path_.set(normalizedWebhookPath(text));
    refresh();
  });
  refresh();
}

// Also serves changes made elsewhere: if the stored path becomes "gate" while the field says
// "door", the two no longer agree and the field is overwritten.
void HTTPWebhookTriggerView::refresh() {
  const QString path = path_.get();
  // The field keeps what is being typed ("door/" on the way to "door/bell") while it names the
  // stored path.
  if (normalizedWebhookPath(field_->text()) != path) SettingsControls::setText(field_, path);
  url_->setText(QStringLiteral("/api/v1/webhooks/") + path);
  // With an empty path there is no URL to call, so the whole row goes, its "URL" label included.
  urlRow_->setVisible(!path.isEmpty());
}

}  // namespace quorvel

#include "moc_HTTPWebhookTriggerView.cpp"
