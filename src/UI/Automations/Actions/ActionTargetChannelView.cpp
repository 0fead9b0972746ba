#include "UI/Automations/Actions/ActionTargetChannelView.h"

#include "UI/Channels/FormStyle.h"
#include "UI/Helpers/ShownName.h"
#include "UI/Helpers/ComboBoxFitting.h"

#include <QFormLayout>
#include <QPointer>
#include <QSignalBlocker>

namespace quorvel {

namespace {

const AutomationTarget::Dynamic* dynamicOf(const AutomationTarget& target) {
  return std::get_if<AutomationTarget::Dynamic>(&target.value);
}

const AutomationTarget::Channel* channelOf(const AutomationTarget& target) {
  return std::get_if<AutomationTarget::Channel>(&target.value);
}

// What the picker shows as chosen: any dynamic target is the one "Dynamic" option.
AutomationTarget selection(const AutomationTarget& target) {
  return dynamicOf(target) ? AutomationTarget::dynamic({}) : target;
}

}  // namespace

ActionTargetChannelView::ActionTargetChannelView(Binding<AutomationTarget> target, SessionConfiguration configuration,
                                                 QWidget* parent)
    : QWidget(parent), target_(std::move(target)), configuration_(std::move(configuration)) {
  auto* form = form_ = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  picker_ = new QComboBox;
  picker_->setObjectName(QStringLiteral("targetPicker"));
  picker_->setAccessibleName(QStringLiteral("Channel"));
  FormStyle::addLabelledRow(form, QStringLiteral("Channel"), picker_);

  templateLabel_ = FormStyle::plainLabel(QStringLiteral("Channel name or index template"));
  template_ = new QLineEdit;
  template_->setObjectName(QStringLiteral("targetTemplateField"));
  template_->setAccessibleName(QStringLiteral("Channel name or index template"));
  template_->setPlaceholderText(QStringLiteral("Channel name or index template"));
  template_->setToolTip(QStringLiteral("Use {placeholder} tokens, e.g. {channel_name} or a 1-based index"));
  templateLabel_->setBuddy(template_);
  form->addRow(templateLabel_, template_);

  connect(picker_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < options_.size() && options_[index]) choose(*options_[index]);
  });
  connect(template_, &QLineEdit::textEdited, this,
          [this](const QString& text) { write(AutomationTarget::dynamic(text)); });
  refresh();
}

void ActionTargetChannelView::setConfiguration(SessionConfiguration configuration) {
  configuration_ = std::move(configuration);
  refresh();
}

bool ActionTargetChannelView::exists(const QUuid& id) const {
  const auto& items = configuration_.channels();
  return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.id() == id; });
}

void ActionTargetChannelView::choose(const AutomationTarget& target) {
  // Choosing "Dynamic" again keeps the template typed so far.
  if (dynamicOf(target) && dynamicOf(target_.get())) return;
  write(target);
}

void ActionTargetChannelView::write(const AutomationTarget& target) {
  QPointer<ActionTargetChannelView> self(this);
  target_.set(target);
  if (self) refresh();
}

void ActionTargetChannelView::refresh() {
  const AutomationTarget target = target_.get();
  const AutomationTarget chosen = selection(target);

  QList<std::optional<AutomationTarget>> options{AutomationTarget::all(), AutomationTarget::selected(),
                                                 AutomationTarget::dynamic({}), std::nullopt};
  QList<QString> texts{QStringLiteral("All Channels"), QStringLiteral("Selected Channel"), QStringLiteral("Dynamic"),
                       QString()};
  const auto* channel = channelOf(target);
  const bool invalid = channel && !exists(channel->id);
  if (invalid) {
    options.append(target);
    texts.append(QStringLiteral("Invalid Channel"));
  }
  for (const auto& item : configuration_.channels()) {
    options.append(AutomationTarget::channel(item.id()));
    texts.append(ShownName::orUntitled(item.name()));
  }

  const QSignalBlocker blocker(picker_);
  if (texts != shownTexts_ || invalid != shownInvalid_ || picker_->count() != texts.size()) {
    picker_->clear();
    for (int i = 0; i < texts.size(); ++i) {
      if (!options[i]) {
        picker_->insertSeparator(i);
        continue;
      }
      ComboBoxFitting::addName(picker_, texts[i]);
      if (invalid && i == 4) {
        QFont font = picker_->font();
        font.setItalic(true);
        picker_->setItemData(i, font, Qt::FontRole);
      }
    }
    shownTexts_ = texts;
    shownInvalid_ = invalid;
  }
  options_ = options;
  int current = -1;
  for (int i = 0; i < options_.size(); ++i) {
    if (options_[i] && *options_[i] == chosen) {
      current = i;
      break;
    }
  }
  picker_->setCurrentIndex(current);

  const auto* dynamic = dynamicOf(target);
  FormStyle::setText(template_, dynamic ? dynamic->name : QString());
  form_->setRowVisible(template_, dynamic != nullptr);
}

}  // namespace quorvel

#include "moc_ActionTargetChannelView.cpp"
