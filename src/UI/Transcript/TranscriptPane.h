#pragma once

#include "UI/Transcript/ChannelTextEntryView.h"
#include "UI/Transcript/CreateKeywordRequest.h"
#include "UI/Transcript/TranscriptView.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

// One window's transcript pane: "No Selection" or the transcript view of the window's
// selected channel or group, the pane's selection kept equal to the window's both ways, the
// message field for the selection's typing channels, and the add-keyword sheet for text of
// its rows. Main thread only.
class TranscriptPane : public QWidget {
  Q_OBJECT

 public:
  // Makes the add-keyword sheet for a text and a default destination item (none: the global
  // keywords), as a dialog for `parent`; the pane opens it window-modal and deletes it when closed.
  using KeywordSheetFactory = std::function<QDialog*(const QString& initialText,
                                                     const std::optional<QUuid>& defaultDestination, QWidget* parent)>;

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
  // The message field, shown under the list while typingChannels() is not empty.
  ChannelTextEntryView* textEntry() const { return textEntry_; }

  void setKeywordSheetFactory(KeywordSheetFactory factory) { keywordSheetFactory_ = std::move(factory); }
  // Opens the add-keyword sheet for the request: its text, and its channel or else the
  // window's selected item as the destination.
  void presentKeywordSheet(const CreateKeywordRequest& request);
  // The request whose sheet is open; none once it closed.
  const std::optional<CreateKeywordRequest>& pendingKeywordRequest() const { return pendingKeywordRequest_; }
  QDialog* keywordSheet() const { return keywordSheet_; }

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
  QWidget* textEntryHolder_;
  ChannelTextEntryView* textEntry_;
  KeywordSheetFactory keywordSheetFactory_;
  std::optional<CreateKeywordRequest> pendingKeywordRequest_;
  QPointer<QDialog> keywordSheet_;
  QString lastTitle_;
};

}  // namespace quorvel
