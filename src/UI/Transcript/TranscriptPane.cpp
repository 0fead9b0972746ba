/*
 * Builds the pane from a placeholder and a transcript layer, and keeps both in step with the
 * selection. A selection change on the window or the view model is copied to the other and ends in
 * updateLayers, which picks the layer, fills or hides the message field and publishes the title.
 * The view model gets its data source when the pane is shown, not at construction. Typed text goes
 * to the data source's transcript, and keyword requests open a dialog made by a factory that must
 * be set first.
 */
#include "UI/Transcript/TranscriptPane.h"

#include "Logging/Logging.h"

#include <QVBoxLayout>

namespace quorvel {

TranscriptPane::TranscriptPane(TranscriptDataSource* dataSource, TranscriptWindowState* window, QWidget* parent)
    : QWidget(parent), dataSource_(dataSource), window_(window) {
  // Made before the view, which takes it in its constructor.
  viewModel_ = new TranscriptViewModel(this);
  layers_ = new QStackedLayout(this);
  placeholder_ = new QLabel(QStringLiteral("No Selection"), this);
  placeholder_->setTextFormat(Qt::PlainText);
  placeholder_->setAlignment(Qt::AlignCenter);
  QFont titleFont = placeholder_->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
  placeholder_->setFont(titleFont);
  placeholder_->setForegroundRole(QPalette::PlaceholderText);
  transcriptLayer_ = new QWidget(this);
  auto* column = new QVBoxLayout(transcriptLayer_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  view_ = new TranscriptView(viewModel_, window, transcriptLayer_);
  column->addWidget(view_);
  textEntryHolder_ = new QWidget(transcriptLayer_);
  auto* padding = new QVBoxLayout(textEntryHolder_);
  padding->setContentsMargins(12, 8, 12, 8);
  textEntry_ = new ChannelTextEntryView({}, [this](const QString& text, const CommunicationChannel& channel) {
    submitTypedText(text, channel.id);
  }, textEntryHolder_);
  padding->addWidget(textEntry_);
  textEntryHolder_->setVisible(false);
  column->addWidget(textEntryHolder_);
  connect(view_->textSelector(), &TranscriptTextSelector::createKeywordRequested, this,
          &TranscriptPane::presentKeywordSheet);
  layers_->addWidget(placeholder_);
  layers_->addWidget(transcriptLayer_);

  connect(window, &TranscriptWindowState::selectionChanged, this, [this] {
    // The comparison here and in the handler below ends the round trip: once the window's value is
    // copied over, the view model's own signal finds both equal and writes nothing back.
    if (viewModel_->selection() != window_->selection()) viewModel_->setSelection(window_->selection());
    updateLayers();
  });
  connect(viewModel_, &TranscriptViewModel::selectionChanged, this, [this] {
    if (window_->selection() != viewModel_->selection()) window_->setSelection(viewModel_->selection());
    updateLayers();
  });
  if (dataSource) connect(dataSource, &TranscriptDataSource::configurationChanged, this, &TranscriptPane::updateLayers);
  updateLayers();
}

void TranscriptPane::showEvent(QShowEvent* event) {
  // Always written, so the rows and the scroll target are rebuilt each time the pane shows.
  viewModel_->setSelection(window_->selection());
  viewModel_->setDataSource(dataSource_);
  // The title names the selected item, which only the data source knows.
  updateLayers();
  QWidget::showEvent(event);
}

void TranscriptPane::updateLayers() {
  // The layer follows the view model's selection, while the typing channels follow the window's,
  // so the handlers copy the selection before calling this.
  layers_->setCurrentWidget(viewModel_->selection() ? transcriptLayer_ : placeholder_);
  const QList<CommunicationChannel> typing = typingChannels();
  if (typing.isEmpty()) {
    // The field's text and chosen channel go with it.
    textEntryHolder_->setVisible(false);
    textEntry_->reset();
  } else {
    textEntry_->setTypingChannels(typing);
    textEntryHolder_->setVisible(true);
  }
  const QString title = viewModel_->title();
  // updateLayers can run several times for one change, so the title is announced only when it
  // differs from the last one.
  if (title != lastTitle_) {
    lastTitle_ = title;
    // The window that holds the pane shows it as its own title.
    setWindowTitle(title);
    emit titleChanged(title);
  }
  // Sent on each call, even when the channels are the same as before.
  emit typingChannelsChanged();
}

QList<CommunicationChannel> TranscriptPane::typingChannels(const SessionConfiguration& configuration,
                                                           const std::optional<QUuid>& selection) {
  QList<CommunicationChannel> result;
  if (!selection) return result;
  // The selected item goes in as a set of one, and the channels that come back must pass both
  // tests: typing enabled and a local audio source.
  for (const CommunicationChannel& channel : configuration.channels(QSet<QUuid>{*selection})) {
    if (channel.typingEnabled && std::holds_alternative<LocalAudioSource>(channel.source)) result << channel;
  }
  return result;
}

QList<CommunicationChannel> TranscriptPane::typingChannels() const {
  if (!dataSource_ || !window_) return {};
  return typingChannels(dataSource_->configuration(), window_->selection());
}

void TranscriptPane::submitTypedText(const QString& text, const QUuid& channelID) {
  // With the data source gone, the text is dropped.
  if (!dataSource_) return;
  auto entry = TranscriptEntry::create(TranscriptEntrySource::typed, QDateTime::currentDateTimeUtc(), text, channelID);
  dataSource_->transcript().appendFinished(entry);
}

void TranscriptPane::presentKeywordSheet(const CreateKeywordRequest& request) {
  if (!keywordSheetFactory_) {
    Logging::logger("App")->warn("Keyword request ignored: no add-keyword sheet is available");
    return;
  }
  // Closed before the new request is stored, so at most one sheet is kept and the old one's finish
  // finds its own request.
  if (keywordSheet_) keywordSheet_->close();
  const std::optional<QUuid> destination =
      request.sourceChannelID ? request.sourceChannelID : (window_ ? window_->selection() : std::nullopt);
  // window() is the widget's top-level window, not the window_ state read just above.
  QDialog* sheet = keywordSheetFactory_(request.text, destination, window());
  if (!sheet) return;
  pendingKeywordRequest_ = request;
  keywordSheet_ = sheet;
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  // The id is captured by value, so a sheet that finishes late cannot clear the request of a newer
  // one.
  connect(sheet, &QDialog::finished, this, [this, id = request.id] {
    if (pendingKeywordRequest_ && pendingKeywordRequest_->id == id) pendingKeywordRequest_.reset();
  });
  sheet->open();
}

}  // namespace quorvel

#include "moc_TranscriptPane.cpp"
