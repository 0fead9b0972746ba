/*
 * Lays out the form for one channel and keeps it in step with the channel binding. An edit made in
 * this form's own controls re-reads the channel, changes one part, stores the whole and then
 * refreshes the widgets, so the form shows what was stored and not what was clicked. refresh()
 * also decides which sections are visible, from the kind of source and the network settings.
 * Turning typing on takes a detour: if other channels already have it, nothing is written until an
 * alert is answered.
 */
#include "UI/Channels/ChannelConfigurationView.h"

#include "Data/DataController.h"
#include "UI/Channels/InputLevelSlot.h"
#include "UI/Channels/AudioSourceOptionsView.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Channels/ItemIdentityRows.h"
#include "UI/Channels/KeywordEditors.h"
#include "UI/Channels/SpeechConfigurationView.h"
#include "UI/Helpers/SensitiveTextField.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

// The widgets are built first, then connected, and refresh() runs last because it touches every
// section.
ChannelConfigurationView::ChannelConfigurationView(Binding<CommunicationChannel> channel, InspectorNavigate navigate,
                                                   DataController* data, ChannelViewsServices services,
                                                   QWidget* parent)
    : QWidget(parent), channel_(std::move(channel)), navigate_(std::move(navigate)), data_(data),
      services_(std::move(services)) {
  setObjectName(QStringLiteral("channelConfiguration"));
  auto* layout = new QVBoxLayout(this);

  auto* identitySection = FormStyle::section();
  auto* identityLayout = new QVBoxLayout(identitySection);
  identity_ = new ItemIdentityRows(QStringLiteral("Channel Name"));
  identityLayout->addWidget(identity_);
  layout->addWidget(identitySection);

  auto* input = FormStyle::section(QStringLiteral("Input"));
  input->setObjectName(QStringLiteral("inputSection"));
  auto* inputLayout = new QVBoxLayout(input);
  source_ = new AudioSourceOptionsView(channel_, data, services_);
  inputLayout->addWidget(source_);
  levelSlot_ = new InputLevelSlot(services_.meters);
  inputLayout->addWidget(levelSlot_);
  // The switch and its caption share one container so that refresh() can hide them together.
  typingGroup_ = new QWidget;
  auto* typingLayout = new QVBoxLayout(typingGroup_);
  typingLayout->setContentsMargins(0, 0, 0, 0);
  typing_ = new QCheckBox(QStringLiteral("Enable Typing"));
  typing_->setObjectName(QStringLiteral("typingSwitch"));
  typingLayout->addWidget(typing_);
  typingLayout->addWidget(FormStyle::caption(QStringLiteral("Allow sending typed messages from this channel's transcript view.")));
  inputLayout->addWidget(typingGroup_);
  footer_ = FormStyle::caption(QStringLiteral("Connection managed by group"));
  footer_->setObjectName(QStringLiteral("groupFooter"));
  inputLayout->addWidget(footer_);
  layout->addWidget(input);

  if (data) {
    // The channel's own language; none follows the application's default.
    Binding<std::optional<LocaleIdentifier>> speechLocale(
        [this] { return channel_.get().speechLocale; },
        [this](const std::optional<LocaleIdentifier>& locale) {
          write([&locale](CommunicationChannel& c) { c.speechLocale = locale; });
        });
    speechView_ = new SpeechConfigurationView(false, speechLocale, *data);
    speech_ = speechView_;
    // A change of the default language changes what "Application Setting" stands for.
    connect(data, &DataController::speechLocaleChanged, speechView_, &SpeechConfigurationView::refresh);
  } else {
    // Without a controller an empty section takes the place of the speech view, so speech_ is
    // never null and refresh() can set its visibility without a check. speechView_ stays null and
    // has to be tested.
    speech_ = FormStyle::section(QStringLiteral("Speech Processing"));
    speech_->setObjectName(QStringLiteral("speechSection"));
  }
  layout->addWidget(speech_);

  // The last three arguments are filled in by the call; the share switch, password row and
  // password field do not exist before it.
  sharing_ = FormStyle::sharingSection(
      QStringLiteral("Share this channel on the local network to devices connected with the machine password."),
      QStringLiteral("Channel Password"), QStringLiteral("channelPassword"),
      QStringLiteral("Optional channel password provides additional security to limit visibility."), share_,
      passwordRow_, password_);
  layout->addWidget(sharing_);

  Binding<QList<Keyword>> keywordBinding([this] { return channel_.get().keywords; },
                                         [this](const QList<Keyword>& keywords) {
                                           write([&keywords](CommunicationChannel& c) { c.keywords = keywords; });
                                         });
  keywords_ = new KeywordListEditor(keywordBinding, true, [this](const QUuid& id) {
    // Without a navigation handler, opening a keyword does nothing.
    if (navigate_) navigate_(InspectorDestination::keywordDetails(id));
  });
  layout->addWidget(keywords_);
  layout->addStretch(1);

  connect(identity_, &ItemIdentityRows::nameEdited, this,
          [this](const QString& name) { write([&name](CommunicationChannel& c) { c.name = name; }); });
  connect(identity_, &ItemIdentityRows::colorPicked, this,
          [this](const RgbaColor& color) { write([&color](CommunicationChannel& c) { c.color = color; }); });
  connect(identity_, &ItemIdentityRows::iconRequested, this, [this] {
    if (navigate_) navigate_(InspectorDestination::iconPicker());
  });
  // clicked reports only the user's action. refresh() also sets this box, and a signal that fired
  // for that too would ask the typing question again.
  connect(typing_, &QCheckBox::clicked, this, [this](bool on) { setTypingRequested(on); });
  connect(share_, &QCheckBox::toggled, this,
          [this](bool on) { writeLocal([on](LocalAudioSource& source) { source.shareOnNetwork = on; }); });
  connect(password_, &SensitiveTextField::textChanged, this, [this](const QString& text) {
    writeLocal([&text](LocalAudioSource& source) { source.channelPassword = text; });
  });
  // The sharing section depends on whether network sharing is enabled, so it must follow that
  // setting.
  if (data_) connect(data_, &DataController::networkSettingsChanged, this, &ChannelConfigurationView::refresh);
  refresh();
}

// Null without a data controller, since there is no speech view then.
QComboBox* ChannelConfigurationView::speechLanguagePicker() const {
  return speechView_ ? speechView_->languageMenu() : nullptr;
}

// The channel is read right before the change, so fields changed elsewhere since the last refresh
// are kept. change must alter only what its control stands for, because the whole channel is
// stored back.
void ChannelConfigurationView::write(const std::function<void(CommunicationChannel&)>& change) {
  CommunicationChannel channel = channel_.get();
  change(channel);
  channel_.set(channel);
  refresh();
}

// For a source of another kind change is not called, so a late edit of sharing or password cannot
// turn a network channel into a local one.
void ChannelConfigurationView::writeLocal(const std::function<void(LocalAudioSource&)>& change) {
  write([&change](CommunicationChannel& channel) {
    if (auto* local = std::get_if<LocalAudioSource>(&channel.source)) change(*local);
  });
}

// Returns copies, leaving out this channel and the items that hold no channel. Without a
// controller the list is empty, so setTypingRequested() then turns typing on without asking.
QList<CommunicationChannel> ChannelConfigurationView::otherTypingChannels() const {
  QList<CommunicationChannel> others;
  if (!data_) return others;
  const QUuid id = channel_.get().id;
  for (const auto& item : data_->configuration().channels()) {
    const auto* channel = item.channel();
    if (channel && channel->id != id && channel->typingEnabled) others.append(*channel);
  }
  return others;
}

// Names are joined and the verb and last choice follow the count: "Mic" alone gives "Mic already
// has typing enabled", while "Mic" and "Line" give "Mic, Line already have typing enabled".
QString ChannelConfigurationView::typingConflictMessage(const QList<CommunicationChannel>& others) {
  QStringList names;
  for (const auto& channel : others) names.append(channel.name);
  return names.join(QStringLiteral(", ")) +
         (others.size() == 1
              ? QStringLiteral(" already has typing enabled. Move it to this channel, or enable on both?")
              : QStringLiteral(" already have typing enabled. Move it to this channel, or enable on all?"));
}

// Turning typing off, or on when no other channel has it, is written at once. Otherwise the alert
// decides, and this method returns before the write at its end.
void ChannelConfigurationView::setTypingRequested(bool on) {
  if (on) {
    const auto others = otherTypingChannels();
    if (!others.isEmpty()) {
      // The click has already flipped the box, so it is set back to the stored value.
      refresh();  // the switch stays off until the alert decides
      // A second request replaces an alert that is still there, so at most one is current.
      if (typingAlert_) typingAlert_->deleteLater();
      typingAlert_ = new QMessageBox(QMessageBox::Question, QStringLiteral("Typing Already Enabled"),
                                     typingConflictMessage(others), QMessageBox::NoButton, this);
      typingAlert_->setObjectName(QStringLiteral("typingConflictAlert"));
      // Channel names appear in the message and must be shown literally, not as markup.
      typingAlert_->setTextFormat(Qt::PlainText);
      auto* move = typingAlert_->addButton(QStringLiteral("Move Typing Here"), QMessageBox::AcceptRole);
      auto* both = typingAlert_->addButton(QStringLiteral("Enable on Both"), QMessageBox::ActionRole);
      auto* cancel = typingAlert_->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
      typingAlert_->setEscapeButton(cancel);
      QPointer<QMessageBox> alert = typingAlert_;
      connect(typingAlert_, &QMessageBox::finished, this, [this, alert, move, both] {
        // The handler holds its own guarded pointer, since typingAlert_ may already refer to a
        // newer alert when this one finishes.
        if (!alert) return;
        auto* clicked = alert->clickedButton();
        alert->deleteLater();
        // Cleared only if it still refers to this alert, so that a newer one is not lost.
        if (typingAlert_ == alert) typingAlert_ = nullptr;
        // Moving first turns typing off elsewhere and then on here; "Enable on Both" only does the
        // second step. Cancel and Escape match neither branch, so nothing is written and the
        // switch stays off.
        if (clicked == move) {
          const QUuid id = channel_.get().id;
          if (data_) data_->disableTypingOnOtherChannels(id);
          write([](CommunicationChannel& c) { c.typingEnabled = true; });
        } else if (clicked == both) {
          write([](CommunicationChannel& c) { c.typingEnabled = true; });
        }
      });
      typingAlert_->setWindowModality(Qt::WindowModal);
      // open() does not block, so the code after it runs before the user has answered.
      typingAlert_->open();
      return;
    }
  }
  write([on](CommunicationChannel& c) { c.typingEnabled = on; });
}

AudioLevelIndicatorView* ChannelConfigurationView::levelIndicator() const { return levelSlot_->indicator(); }

// Brings the widgets in line with the channel. It runs after each write made here and when the
// network settings change, so it must work for each kind of source and with no controller.
void ChannelConfigurationView::refresh() {
  const CommunicationChannel channel = channel_.get();
  identity_->show(channel.name, channel.color, channel.image);
  source_->refresh();
  const auto* local = std::get_if<LocalAudioSource>(&channel.source);
  const auto* network = std::get_if<NetworkChannelSource>(&channel.source);

  levelSlot_->follow(channel.source);
  // Typing is offered for local sources only, with or without a device.
  typingGroup_->setVisible(local);
  FormStyle::setChecked(typing_, channel.typingEnabled);
  // The note appears only for a network source with a group id, the same condition under which the
  // source picker is disabled.
  footer_->setVisible(network && !network->groupID.isEmpty());

  // Speech options need some local input: a source with neither device nor channel, as "No Input"
  // leaves it, hides the section.
  speech_->setVisible(local && (local->device || local->channel));
  if (speechView_) speechView_->refresh();

  // Three things must hold: a local source, a living controller and sharing enabled in the network
  // settings. Turning sharing off there hides the section but leaves the channel's own share flag
  // and password stored.
  const bool sharingShown = local && data_ && data_->networkSettings().enabled;
  sharing_->setVisible(sharingShown);
  if (local) {
    FormStyle::setChecked(share_, local->shareOnNetwork);
    // The password row shows only while the channel is shared; the field is filled either way, so
    // the stored password appears when sharing is switched on.
    passwordRow_->setVisible(local->shareOnNetwork);
    FormStyle::setText(password_, local->channelPassword);
  }
  keywords_->refresh();
}

}  // namespace quorvel

#include "moc_ChannelConfigurationView.cpp"
