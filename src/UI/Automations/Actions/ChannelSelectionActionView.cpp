/*
 * Lets the user pick one channel or group and stores its id through a binding. refresh() rebuilds
 * the picker's entries and optionIDs_ side by side, and chosen() uses the picker's index to look
 * the id up again. An id that matches no item gets an entry of its own, so showing the picker
 * never alters what is stored.
 */
#include "UI/Automations/Actions/ChannelSelectionActionView.h"

#include "UI/Channels/FormStyle.h"
#include "UI/Helpers/ShownName.h"

#include <QFormLayout>
#include <QPointer>

namespace quorvel {

ChannelSelectionActionView::ChannelSelectionActionView(Binding<QUuid> channelID, SessionConfiguration configuration,
                                                       QWidget* parent)
    : QWidget(parent), channelID_(std::move(channelID)), configuration_(std::move(configuration)) {
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  picker_ = new QComboBox;
  picker_->setObjectName(QStringLiteral("channelPicker"));
  picker_->setAccessibleName(QStringLiteral("Channel"));
  FormStyle::addLabelledRow(form, QStringLiteral("Channel"), picker_);
  connect(picker_, &QComboBox::activated, this, &ChannelSelectionActionView::chosen);
  refresh();
}

void ChannelSelectionActionView::setConfiguration(SessionConfiguration configuration) {
  configuration_ = std::move(configuration);
  refresh();
}

void ChannelSelectionActionView::refresh() {
  const QUuid current = channelID_.get();
  const auto& items = configuration_.channels();
  const bool listed = std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.id() == current; });

  QList<FormStyle::Entry> entries;
  optionIDs_.clear();
  if (!listed) {
    entries.append({QString::fromUtf8(kPlaceholder), {}, true});
    // The unknown id takes index 0 and moves the items down by one. With X stored and channels A
    // and B, optionIDs_ becomes X, A, B and X is current.
    optionIDs_.append(current);
  }
  for (const auto& item : items) {
    // An unnamed channel is still an entry to choose.
    entries.append({ShownName::orUntitled(item.name()), {}, false});
    optionIDs_.append(item.id());
  }
  // The first option with the id is the choice; the placeholder carries the id itself.
  FormStyle::setEntries(picker_, entries, int(optionIDs_.indexOf(current)));
}

void ChannelSelectionActionView::chosen(int index) {
  if (index < 0 || index >= optionIDs_.size()) return;
  const QUuid id = optionIDs_[index];
  if (id == channelID_.get()) return;  // the placeholder, or the item already chosen
  // The write can lead to this view's deletion, so refresh() runs only if it still exists. It then
  // drops the placeholder, as the new id is listed.
  QPointer<ChannelSelectionActionView> self(this);
  channelID_.set(id);
  if (self) refresh();
}

}  // namespace quorvel

#include "moc_ChannelSelectionActionView.cpp"
