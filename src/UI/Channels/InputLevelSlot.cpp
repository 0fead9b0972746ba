/*
 * Keeps at most one level meter in its layout, creating, redirecting or deleting it according to
 * the source it is given.
 */
#include "UI/Channels/InputLevelSlot.h"

#include "UI/Channels/AudioLevelIndicatorView.h"

#include <QVBoxLayout>

namespace quorvel {

InputLevelSlot::InputLevelSlot(LevelMeterStarter meters, QWidget* parent) : QWidget(parent), meters_(std::move(meters)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void InputLevelSlot::follow(const ChannelSource& source) {
  const auto* local = std::get_if<LocalAudioSource>(&source);
  if (local && local->device && local->channel) {
    if (!level_) {
      level_ = new AudioLevelIndicatorView(local->device->identifier, local->channel->index, meters_);
      layout()->addWidget(level_);
    } else {
      level_->setInput(local->device->identifier, local->channel->index);
    }
  } else if (level_) {
    // Deleting the widget also takes it out of the layout; clearing the pointer lets the next
    // suitable source create a new meter.
    delete level_;
    level_ = nullptr;
  }
}

}  // namespace quorvel
