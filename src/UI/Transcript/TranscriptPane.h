#pragma once

#include "UI/Transcript/TranscriptView.h"

#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

namespace quorvel {

// One window's transcript pane: "No Selection" or the transcript view of the window's
// selected channel or group, the pane's selection kept equal to the window's both ways, and
// the typed-text hand-over. Main thread only.
class TranscriptPane : public QWidget {
  Q_OBJECT

 public:
  TranscriptPane(TranscriptDataSource* dataSource, TranscriptWindowState* window, QWidget* parent = nullptr);

  TranscriptViewModel* viewModel() const { return viewModel_; }
  TranscriptView* transcriptView() const { return view_; }
  QLabel* placeholder() const { return placeholder_; }
  QString title() const { return viewModel_->title(); }

  // The channels of the window's selection that take typed text: typing on, local source.
  static QList<CommunicationChannel> typingChannels(const SessionConfiguration& configuration,
                                                    const std::optional<QUuid>& selection);
  QList<CommunicationChannel> typingChannels() const;
  // Adds a finished, typed entry to the transcript and publishes it.
  void submitTypedText(const QString& text, const QUuid& channelID);
  // The typed-text entry, shown under the list while typingChannels() is not empty.
  void setTextEntry(QWidget* entry);

 signals:
  void titleChanged(const QString& title);
  void typingChannelsChanged();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void updateLayers();

  QPointer<TranscriptDataSource> dataSource_;
  QPointer<TranscriptWindowState> window_;
  TranscriptViewModel* viewModel_;
  TranscriptView* view_;
  QLabel* placeholder_;
  QStackedLayout* layers_;
  QWidget* transcriptLayer_;
  QPointer<QWidget> textEntry_;
  QString lastTitle_;
};

}  // namespace quorvel
