#pragma once

#include "Model/ChannelSource.h"
#include "UI/Channels/ChannelViewsServices.h"

#include <QWidget>

namespace quorvel {

class AudioLevelIndicatorView;

// Where a channel's form shows the level of its input: a meter while the source is a device
// with one of its inputs chosen, nothing otherwise, so that no meter captures from an input
// the channel no longer has.
class InputLevelSlot : public QWidget {
 public:
  explicit InputLevelSlot(LevelMeterStarter meters, QWidget* parent = nullptr);

  // The meter follows `source`: made, moved to its new input, or removed.
  void follow(const ChannelSource& source);
  AudioLevelIndicatorView* indicator() const { return level_; }

 private:
  LevelMeterStarter meters_;
  AudioLevelIndicatorView* level_ = nullptr;
};

}  // namespace quorvel
