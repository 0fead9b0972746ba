#pragma once

#include "Model/SessionConfiguration.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QList>
#include <QUuid>
#include <QWidget>

namespace quorvel {

// The "Channel" picker of a select-channel action: the configuration's channels and groups by
// name, and the italic "Pick a channel…" as the current choice while the stored id names no
// item. The stored id is never changed on its own, only by a choice.
// Value passing: reads `channelID` on refresh() and writes it through the binding on a choice.
class ChannelSelectionActionView : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kPlaceholder = "Pick a channel\u2026";

  ChannelSelectionActionView(Binding<QUuid> channelID, SessionConfiguration configuration,
                             QWidget* parent = nullptr);

  // The configuration as it is now; re-reads the id and rebuilds the options.
  void setConfiguration(SessionConfiguration configuration);
  void refresh();

  QComboBox* picker() const { return picker_; }
  // The id each option of the picker stands for, in picker order.
  const QList<QUuid>& optionIDs() const { return optionIDs_; }

 private:
  void chosen(int index);

  Binding<QUuid> channelID_;
  SessionConfiguration configuration_;
  QList<QUuid> optionIDs_;
  QComboBox* picker_;
};

}  // namespace quorvel
