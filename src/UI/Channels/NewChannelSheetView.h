/*
 * Declares a sheet that holds its draft channel as a value and shows it by const reference, so
 * callers can look at it but not change it directly.
 */
#pragma once

#include "Model/CommunicationChannel.h"
#include "UI/Channels/ChannelViewsServices.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>

namespace quorvel {

class AudioLevelIndicatorView;
class AudioSourceOptionsView;
class InputLevelSlot;
class DataController;

// "New Channel": a name and a source for a channel that reaches the configuration only
// through `onCreate` when "Add" is pressed.
class NewChannelSheetView : public QDialog {
  Q_OBJECT

 public:
  NewChannelSheetView(std::function<void(const CommunicationChannel&)> onCreate, DataController* data,
                      ChannelViewsServices services, QWidget* parent = nullptr);

  // Refers to the live draft: its content changes with each edit and the reference ends with the
  // sheet, so copy it to keep it.
  const CommunicationChannel& channel() const { return channel_; }
  QLineEdit* nameField() const { return name_; }
  AudioSourceOptionsView* sourceOptions() const { return source_; }
  AudioLevelIndicatorView* levelIndicator() const;
  QPushButton* addButton() const { return add_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  void refresh();

  std::function<void(const CommunicationChannel&)> onCreate_;
  ChannelViewsServices services_;
  CommunicationChannel channel_;
  QLineEdit* name_;
  AudioSourceOptionsView* source_;
  // Null until the constructor reaches it; refresh() tests it before use, while levelIndicator()
  // needs it set.
  InputLevelSlot* levelSlot_ = nullptr;
  QPushButton* add_;
  QPushButton* cancel_;
};

}  // namespace quorvel
