/*
 * Builds the sheet around one draft channel held by value. Typing in the name field writes the
 * draft's name, and the source view reads and replaces the whole draft through a binding, after
 * which refresh() brings the widgets in line. Pressing the add button hands the draft to the
 * callback and then accepts the sheet.
 */
#include "UI/Channels/NewChannelSheetView.h"

#include "UI/Channels/InputLevelSlot.h"
#include "UI/Channels/AudioSourceOptionsView.h"
#include "UI/Channels/FormStyle.h"

#include <QVBoxLayout>

namespace quorvel {

// The draft's id is made once per sheet, so one sheet stands for one new channel.
NewChannelSheetView::NewChannelSheetView(std::function<void(const CommunicationChannel&)> onCreate,
                                         DataController* data, ChannelViewsServices services, QWidget* parent)
    : QDialog(parent), onCreate_(std::move(onCreate)), services_(std::move(services)), channel_(QUuid::createUuid()) {
  setObjectName(QStringLiteral("newChannelSheet"));
  setMinimumSize(400, 300);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FormStyle::sheetTitle(this, QStringLiteral("New Channel")));
  // name_ is filled in by this call, so it must come before the connection to it below.
  layout->addWidget(FormStyle::nameSection(QStringLiteral("Channel Name"), QStringLiteral("channelName"), name_));

  auto* input = FormStyle::section(QStringLiteral("Input"));
  auto* inputLayout = new QVBoxLayout(input);
  Binding<CommunicationChannel> binding([this] { return channel_; },
                                        [this](const CommunicationChannel& value) {
                                          channel_ = value;
                                          refresh();
                                        });
  source_ = new AudioSourceOptionsView(binding, data, services_);
  inputLayout->addWidget(source_);
  levelSlot_ = new InputLevelSlot(services_.meters);
  inputLayout->addWidget(levelSlot_);
  layout->addWidget(input);
  layout->addStretch(1);

  FormStyle::addSheetButtons(this, layout, cancel_, add_);

  // textEdited reports only the user's typing, so setting the text in refresh() does not come back
  // here.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { channel_.name = text; });
  connect(add_, &QPushButton::clicked, this, [this] {
    if (onCreate_) onCreate_(channel_);
    accept();
  });
  refresh();
}

AudioLevelIndicatorView* NewChannelSheetView::levelIndicator() const { return levelSlot_->indicator(); }

void NewChannelSheetView::refresh() {
  FormStyle::setText(name_, channel_.name);
  if (levelSlot_) levelSlot_->follow(channel_.source);
  if (source_) source_->refresh();
}

}  // namespace quorvel

#include "moc_NewChannelSheetView.cpp"
