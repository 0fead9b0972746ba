#pragma once

#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include <cstdint>

namespace quorvel {

// The "Channel" picker of a MIDI event: Channel 1 to Channel 16 for the stored 0 to 15; a
// stored channel outside that range selects nothing. Every choice is written through the
// binding at once; call refresh() after the bound value changed elsewhere.
class MIDIEventChannelView : public QWidget {
  Q_OBJECT

 public:
  explicit MIDIEventChannelView(Binding<std::int64_t> channel, QWidget* parent = nullptr);

  void refresh();

  QLabel* titleLabel() const { return title_; }
  QComboBox* picker() const { return picker_; }

 private:
  Binding<std::int64_t> channel_;
  QLabel* title_;
  QComboBox* picker_;
};

}  // namespace quorvel
