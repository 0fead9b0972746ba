#pragma once

#include "Model/LocalAudioSource.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace quorvel {

// Chooses the input channel of a local source's device. Changes nothing but the source's
// input channel; matches input channels by index.
class LocalAudioSourceOptionsView : public QWidget {
  Q_OBJECT

 public:
  explicit LocalAudioSourceOptionsView(Binding<LocalAudioSource> source, QWidget* parent = nullptr);
  void refresh();

  // What the user picked: none for "Select Channel", else an input channel index.
  void pick(std::optional<std::uint32_t> index);

  QComboBox* channelPicker() const { return picker_; }
  QLabel* channelLabel() const { return label_; }
  QLabel* noChannelsMessage() const { return message_; }

 private:
  Binding<LocalAudioSource> source_;
  QList<std::optional<std::uint32_t>> values_;
  QWidget* pickerRow_;
  QLabel* label_;
  QComboBox* picker_;
  QLabel* message_;
};

}  // namespace quorvel
