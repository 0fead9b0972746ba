/*
 * Edits a send-text payload held behind a binding, using a target picker, a template field and a
 * palette of variables. Typing in the template goes through write(), which stores the text and
 * refreshes the view, while the target picker stores its part directly. The template's height
 * follows its line count, so it is fitted again whenever its text changes, by the user or by
 * refresh().
 */
#include "UI/Automations/Actions/SendTextToChannelActionView.h"

#include "UI/Automations/Actions/ActionTargetChannelView.h"
#include "UI/Automations/Messages/ContextVariablePalette.h"
#include "UI/Channels/FormStyle.h"

#include <QFormLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

SendTextToChannelActionView::SendTextToChannelActionView(Binding<SendTextToChannelPayload> payload,
                                                         SessionConfiguration configuration,
                                                         TriggerKindValue* triggerKind, QWidget* parent)
    : QWidget(parent), payload_(std::move(payload)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  target_ = new ActionTargetChannelView(
      Binding<AutomationTarget>([this] { return payload_.get().target; },
                                [this](const AutomationTarget& target) {
                                  // Replaces only the target in a fresh copy, so the stored
                                  // template text survives a change of target.
                                  SendTextToChannelPayload payload = payload_.get();
                                  payload.target = target;
                                  payload_.set(payload);
                                }),
      std::move(configuration));
  layout->addWidget(target_);

  auto* form = new QFormLayout;
  template_ = new QPlainTextEdit;
  template_->setObjectName(QStringLiteral("sendTextTemplateField"));
  template_->setAccessibleName(QStringLiteral("Template"));
  template_->setPlaceholderText(QStringLiteral("Template"));
  template_->setTabChangesFocus(true);
  template_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  form->addRow(FormStyle::plainLabel(QStringLiteral("Template")), template_);
  layout->addLayout(form);
  connect(template_, &QPlainTextEdit::textChanged, this, [this] {
    // Fitted before the write, because storing may destroy this view and its field.
    fitTemplateHeight();
    write(template_->toPlainText());
  });

  palette_ = new ContextVariablePalette(triggerKind);
  layout->addWidget(palette_);

  refresh();
  // refresh() fits the height only when it replaces the text; an empty template matches the new
  // field, so the first fit has to be made here.
  fitTemplateHeight();
}

void SendTextToChannelActionView::setConfiguration(SessionConfiguration configuration) {
  target_->setConfiguration(std::move(configuration));
  refresh();
}

void SendTextToChannelActionView::write(const QString& templateText) {
  SendTextToChannelPayload payload = payload_.get();
  payload.templateText = templateText;
  QPointer<SendTextToChannelActionView> self(this);
  payload_.set(payload);
  if (self) refresh();
}

void SendTextToChannelActionView::refresh() {
  const SendTextToChannelPayload payload = payload_.get();
  target_->refresh();
  // Replacing equal text would throw the cursor to the start on every key. Blocked signals keep
  // the replacement from being written back, and also skip the handler's fit, hence the call
  // below.
  if (template_->toPlainText() != payload.templateText) {
    const QSignalBlocker blocker(template_);
    template_->setPlainText(payload.templateText);
    fitTemplateHeight();
  }
}

void SendTextToChannelActionView::fitTemplateHeight() {
  // Wrapped lines count as lines; the field grows to four and scrolls beyond.
  int lines = 0;
  for (QTextBlock block = template_->document()->begin(); block.isValid(); block = block.next())
    lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
  // Seven lines give 4, and an empty document, which still has one block, gives 1.
  visibleLines_ = std::clamp(lines, 1, kMaximumTemplateLines);
  const QFontMetrics metrics(template_->font());
  const QMargins contents = template_->contentsMargins();
  // The document margin applies above and below, hence the factor 2. With a margin of 4, frame
  // margins of 1 and 1 and a line spacing of 16, three lines give 48 + 10 + 2 = 60 pixels.
  const int margins = int(std::ceil(2 * template_->document()->documentMargin())) + contents.top() + contents.bottom();
  template_->setFixedHeight(visibleLines_ * metrics.lineSpacing() + margins + 2);
}

}  // namespace quorvel

#include "moc_SendTextToChannelActionView.cpp"
