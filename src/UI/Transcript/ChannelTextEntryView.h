#pragma once

#include "Model/CommunicationChannel.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QTextEdit;
class QToolButton;
class QMenu;

namespace quorvel {

// The message field under a transcript: the user types a line and sends it into one of the
// channels that take typed text (a menu chooses the channel when there are several). Return
// or Enter sends, Shift+Return starts a new line; text that is empty or white space only is
// never sent. The field grows with its text up to six lines, then scrolls. Everything sent
// goes to `onSubmit`, trimmed at both ends. Main thread only.
class ChannelTextEntryView : public QWidget {
  Q_OBJECT

 public:
  using SubmitHandler = std::function<void(const QString& text, const CommunicationChannel& channel)>;
  static constexpr int kMaximumVisibleLines = 6;

  ChannelTextEntryView(QList<CommunicationChannel> typingChannels, SubmitHandler onSubmit, QWidget* parent = nullptr);

  const QList<CommunicationChannel>& typingChannels() const { return typingChannels_; }
  // A new list; when its channels differ from the shown ones, a chosen channel that left the
  // list gives way to the first.
  void setTypingChannels(const QList<CommunicationChannel>& channels);
  const std::optional<QUuid>& selectedChannelID() const { return selectedChannelID_; }
  // What choosing a channel in the menu does.
  void selectChannel(const QUuid& channelID);
  // The chosen channel; the first one while none is chosen.
  std::optional<CommunicationChannel> selectedChannel() const;
  // "Send message", or "Send message as " and the chosen channel's name.
  QString placeholder() const;
  QString text() const;
  // Sends the trimmed text to the chosen channel and empties the field; nothing when the
  // text is blank or there is no channel.
  void sendMessage();
  // Back to an empty field with no chosen channel (the pane stopped showing it).
  void reset();

  QTextEdit* textField() const { return field_; }
  QToolButton* channelMenuButton() const { return menuButton_; }
  QToolButton* sendButton() const { return sendButton_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString trimmedText() const;
  // The placeholder as it fits the field's width.
  void refreshPlaceholder();
  void refreshChannels();
  void refreshSendButton();
  void updateFieldHeight();
  void selectDefaultChannel();
  void reconcileSelection();

  QList<CommunicationChannel> typingChannels_;
  SubmitHandler onSubmit_;
  std::optional<QUuid> selectedChannelID_;
  bool displayed_ = false;
  QToolButton* menuButton_ = nullptr;
  QMenu* menu_ = nullptr;
  QTextEdit* field_ = nullptr;
  QToolButton* sendButton_ = nullptr;
};

}  // namespace quorvel
