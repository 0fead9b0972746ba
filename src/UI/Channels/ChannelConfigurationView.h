#pragma once

#include "Model/CommunicationChannel.h"
#include "UI/Channels/ChannelViewsServices.h"
#include "UI/Channels/InspectorDestination.h"
#include "UI/Helpers/Binding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace quorvel {

class AudioLevelIndicatorView;
class AudioSourceOptionsView;
class DataController;
class InputLevelSlot;
class ItemIdentityRows;
class KeywordListEditor;
class SensitiveTextField;
class SpeechConfigurationView;

// The inspector's form for one channel: name, colour, icon, source, level, speech language,
// network sharing, typing and keywords. Every control writes through the channel handle at
// once. Turning typing on while other channels have it asks what to do.
class ChannelConfigurationView : public QWidget {
  Q_OBJECT

 public:
  ChannelConfigurationView(Binding<CommunicationChannel> channel, InspectorNavigate navigate, DataController* data,
                           ChannelViewsServices services, QWidget* parent = nullptr);

  // Re-reads the channel and the settings.
  void refresh();

  // The typing switch as the user turns it.
  void setTypingRequested(bool on);
  QMessageBox* typingConflictAlert() const { return typingAlert_; }
  static QString typingConflictMessage(const QList<CommunicationChannel>& others);

  ItemIdentityRows* identity() const { return identity_; }
  AudioSourceOptionsView* sourceOptions() const { return source_; }
  AudioLevelIndicatorView* levelIndicator() const;
  QCheckBox* typingSwitch() const { return typing_; }
  QLabel* groupFooter() const { return footer_; }
  QGroupBox* speechSection() const { return speech_; }
  // The language menu of the speech section; null without a data controller.
  QComboBox* speechLanguagePicker() const;
  SpeechConfigurationView* speechConfiguration() const { return speechView_; }
  QGroupBox* sharingSection() const { return sharing_; }
  QCheckBox* shareSwitch() const { return share_; }
  QWidget* passwordRow() const { return passwordRow_; }
  SensitiveTextField* passwordField() const { return password_; }
  KeywordListEditor* keywords() const { return keywords_; }

 private:
  void write(const std::function<void(CommunicationChannel&)>& change);
  void writeLocal(const std::function<void(LocalAudioSource&)>& change);
  QList<CommunicationChannel> otherTypingChannels() const;

  Binding<CommunicationChannel> channel_;
  InspectorNavigate navigate_;
  QPointer<DataController> data_;
  ChannelViewsServices services_;
  ItemIdentityRows* identity_;
  AudioSourceOptionsView* source_;
  QWidget* typingGroup_;
  QCheckBox* typing_;
  QLabel* footer_;
  InputLevelSlot* levelSlot_;
  QGroupBox* speech_;
  SpeechConfigurationView* speechView_ = nullptr;
  QGroupBox* sharing_;
  QCheckBox* share_;
  QWidget* passwordRow_;
  SensitiveTextField* password_;
  KeywordListEditor* keywords_;
  QPointer<QMessageBox> typingAlert_;
};

}  // namespace quorvel
