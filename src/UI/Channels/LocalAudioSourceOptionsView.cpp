/*
 * Lets the user pick one input channel of the local device held in a bound source. The binding is
 * the single store of the choice: refresh() reads it and rebuilds the picker, while pick() writes
 * a changed channel back and then calls refresh(). Between the two stands values_, which holds, at
 * the same positions as the picker's entries, the channel index each entry stands for.
 */
#include "UI/Channels/LocalAudioSourceOptionsView.h"

#include "UI/Helpers/StatusColors.h"

#include "UI/Channels/FormStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel {

LocalAudioSourceOptionsView::LocalAudioSourceOptionsView(Binding<LocalAudioSource> source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
  setObjectName(QStringLiteral("localSourceOptions"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pickerRow_ = new QWidget;
  auto* row = new QHBoxLayout(pickerRow_);
  row->setContentsMargins(0, 0, 0, 0);
  label_ = FormStyle::plainLabel(QStringLiteral("Channel"));
  picker_ = new QComboBox;
  picker_->setObjectName(QStringLiteral("inputChannelPicker"));
  label_->setBuddy(picker_);
  row->addWidget(label_);
  row->addWidget(picker_, 1);
  layout->addWidget(pickerRow_);
  message_ = FormStyle::plainLabel(QStringLiteral("Selected device has no available input channels"));
  QFont font = message_->font();
  font.setItalic(true);
  message_->setFont(font);
  StatusColors::apply(message_, Tone::error);
  message_->setWordWrap(true);
  layout->addWidget(message_);
  // activated is emitted for a user's choice and not when code sets the current index, so
  // refilling the picker in refresh() does not come back here as a pick.
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < values_.size()) pick(values_[index]);
  });
  refresh();
}

void LocalAudioSourceOptionsView::refresh() {
  const LocalAudioSource source = source_.get();
  if (!source.device) {
    pickerRow_->hide();
    message_->hide();
    return;
  }
  const auto& inputs = source.device->inputChannels;
  if (inputs.empty()) {
    pickerRow_->hide();
    message_->show();
    return;
  }
  message_->hide();
  pickerRow_->show();
  QList<FormStyle::Entry> entries;
  // values_ must grow in step with entries, one append for each, because the picker hands back
  // only a position.
  values_.clear();
  if (!source.channel) {
    entries.append({QStringLiteral("Select Channel"), {}, false});
    values_.append(std::nullopt);
  } else if (std::none_of(inputs.begin(), inputs.end(),
                          [&](const AudioChannelDescriptor& input) { return input.index == source.channel->index; })) {
    entries.append({source.channel->displayNumber() + QStringLiteral(" (Unavailable)"), {}, true});
    values_.append(source.channel->index);
  }
  for (const auto& input : inputs) {
    entries.append({input.displayNumber(), {}, false});
    values_.append(input.index);
  }
  // Input channels are matched by index alone.
  int current = -1;
  for (int i = 0; i < values_.size(); ++i) {
    const bool none = !values_[i].has_value();
    if ((none && !source.channel) || (!none && source.channel && *values_[i] == source.channel->index)) {
      current = i;
      break;
    }
  }
  FormStyle::setEntries(picker_, entries, current);
}

void LocalAudioSourceOptionsView::pick(std::optional<std::uint32_t> index) {
  LocalAudioSource source = source_.get();
  if (!index) {
    source.channel.reset();
    source_.set(source);
    refresh();
    return;
  }
  if (!source.device) return;
  const auto& inputs = source.device->inputChannels;
  const auto found = std::find_if(inputs.begin(), inputs.end(),
                                  [&](const AudioChannelDescriptor& input) { return input.index == *index; });
  if (found == inputs.end()) return;
  // The whole descriptors are compared here, so picking the same index still writes when the
  // device now describes that input differently.
  if (source.channel && *source.channel == *found) return;
  source.channel = *found;
  source_.set(source);
  refresh();
}

}  // namespace quorvel

#include "moc_LocalAudioSourceOptionsView.cpp"
