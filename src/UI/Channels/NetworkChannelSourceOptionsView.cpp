/*
 * Edits a bound network source and asks the machine it names for its channels and for the validity
 * of the stored passwords. User edits go through write(), which stores a real change and calls
 * refresh(); that redraws the rows and starts a new channel lookup when the connection has
 * changed. Lookups answer through callbacks, and two generation counters, one for channel lists
 * and one for password checks, let late answers be dropped. A password check follows the channel
 * answer, since that answer says which passwords are required, and it checks the machine password
 * before the channel password.
 */
#include "UI/Channels/NetworkChannelSourceOptionsView.h"

#include "Data/DataController.h"
#include "Logging/Logging.h"
#include "Model/NetworkHostValidation.h"
#include "UI/Channels/DiscoveredServicesSource.h"
#include "DocumentSchema/LocaleIdentifier.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Helpers/ElidedLabel.h"
#include "UI/Helpers/SensitiveTextField.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

namespace {

// Puts a label and its field side by side, the field taking the spare width. The returned widget
// has no parent yet; the caller's layout takes it over when the row is added.
QWidget* row(const QString& title, QWidget* field, QLabel** titleLabel = nullptr) {
  auto* widget = new QWidget;
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = FormStyle::plainLabel(title);
  label->setBuddy(field);
  layout->addWidget(label);
  layout->addWidget(field, 1);
  if (titleLabel) *titleLabel = label;
  return widget;
}

// The host goes in through a single arg() call, so a typed "%1" is shown as it is and not
// substituted again.
QString invalidHostMessage(const QString& host) {
  return QStringLiteral("\u201C%1\u201D is not a valid host name or IP address.").arg(host);
}

}  // namespace

NetworkChannelSourceOptionsView::NetworkChannelSourceOptionsView(Binding<NetworkChannelSource> source,
                                                                 DataController* data,
                                                                 DiscoveredServicesSource* discovery,
                                                                 SharingLookup* lookup, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), data_(data), discovery_(discovery), lookup_(lookup) {
  setObjectName(QStringLiteral("networkSourceOptions"));
  // Single shot, so one pause in typing gives one check; each further edit starts the interval
  // anew.
  validationTimer_.setSingleShot(true);
  validationTimer_.setInterval(kValidationDelay);
  connect(&validationTimer_, &QTimer::timeout, this, &NetworkChannelSourceOptionsView::validatePasswords);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  disabled_ = FormStyle::plainLabel(QStringLiteral("Network is disabled in application settings"));
  QFont italic = disabled_->font();
  italic.setItalic(true);
  disabled_->setFont(italic);
  disabled_->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(disabled_);

  content_ = new QWidget;
  auto* content = new QVBoxLayout(content_);
  content->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);

  machineGroup_ = new QWidget;
  auto* machine = new QVBoxLayout(machineGroup_);
  machine->setContentsMargins(0, 0, 0, 0);
  host_ = new QLineEdit;
  host_->setObjectName(QStringLiteral("hostField"));
  host_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhUrlCharactersOnly);
  hostRow_ = row(QStringLiteral("Host"), host_);
  machine->addWidget(hostRow_);
  port_ = new QLineEdit;
  port_->setObjectName(QStringLiteral("portField"));
  port_->setValidator(new QIntValidator(0, 65535, port_));
  portRow_ = row(QStringLiteral("Port"), port_);
  machine->addWidget(portRow_);
  hostError_ = FormStyle::errorLabel();
  machine->addWidget(hostError_);
  machinePassword_ = new SensitiveTextField(QStringLiteral("Machine Password"), {}, QStringLiteral("Required"));
  machinePassword_->setObjectName(QStringLiteral("machinePassword"));
  machineMark_ = new QLabel;
  machinePasswordRow_ = FormStyle::markedPasswordRow(machinePassword_, machineMark_);
  machine->addWidget(machinePasswordRow_);
  content->addWidget(machineGroup_);

  channelGroup_ = new QWidget;
  auto* channel = new QVBoxLayout(channelGroup_);
  channel->setContentsMargins(0, 0, 0, 0);
  channelRow_ = new QWidget;
  auto* channelRow = new QHBoxLayout(channelRow_);
  channelRow->setContentsMargins(0, 0, 0, 0);
  channelRow->addWidget(FormStyle::plainLabel(QStringLiteral("Channel")));
  noChannels_ = FormStyle::plainLabel(QStringLiteral("No Channels Available"));
  noChannels_->setForegroundRole(QPalette::PlaceholderText);
  channelRow->addWidget(noChannels_, 1, Qt::AlignRight);
  channelPicker_ = new QComboBox;
  channelPicker_->setObjectName(QStringLiteral("remoteChannelPicker"));
  channelRow->addWidget(channelPicker_, 1);
  channel->addWidget(channelRow_);
  channelStatus_ = FormStyle::statusLine();
  channelStatus_->setObjectName(QStringLiteral("channelListStatus"));
  channel->addWidget(channelStatus_);
  channelPassword_ = new SensitiveTextField(QStringLiteral("Channel Password"), {}, QStringLiteral("Required"));
  channelPassword_->setObjectName(QStringLiteral("channelPassword"));
  channelMark_ = new QLabel;
  channelPasswordRow_ = FormStyle::markedPasswordRow(channelPassword_, channelMark_);
  channel->addWidget(channelPasswordRow_);
  language_ = FormStyle::plainLabel();
  language_->setForegroundRole(QPalette::PlaceholderText);
  languageRow_ = new QWidget;
  auto* languageLayout = new QHBoxLayout(languageRow_);
  languageLayout->setContentsMargins(0, 0, 0, 0);
  languageLayout->addWidget(FormStyle::plainLabel(QStringLiteral("Language")));
  languageLayout->addWidget(language_, 1, Qt::AlignRight);
  channel->addWidget(languageRow_);
  content->addWidget(channelGroup_);

  // textEdited is emitted for typing and not for setText(), so the redraw in updateRows() cannot
  // write back. Each changed host is a new connection and starts a new channel lookup once the
  // section has appeared. The port is carried over from the stored manual connection, or is 0 if
  // there is none.
  connect(host_, &QLineEdit::textEdited, this, [this](const QString& host) {
    write([&host](NetworkChannelSource& source) {
      std::uint16_t port = 0;
      if (source.connection) {
        if (const auto* manual = std::get_if<NetworkChannelSource::ManualConnection>(&*source.connection)) {
          port = manual->port;
        }
      }
      source.connection = NetworkChannelSource::ManualConnection{host, port};
    });
  });
  // The port is stored when editing ends, not per keystroke: typing 8080 would otherwise make
  // connections to ports 8, 80 and 808 on the way. Leaving the field with the port unchanged
  // builds an equal connection, which write() ignores.
  connect(port_, &QLineEdit::editingFinished, this, [this] {
    bool ok = false;
    const uint value = port_->text().toUInt(&ok);
    if (!ok || value > 65535) {
      refresh();  // not a port: the stored one shows again
      return;
    }
    write([value](NetworkChannelSource& source) {
      QString host;
      if (source.connection) {
        if (const auto* manual = std::get_if<NetworkChannelSource::ManualConnection>(&*source.connection)) {
          host = manual->host;
        }
      }
      source.connection = NetworkChannelSource::ManualConnection{host, static_cast<std::uint16_t>(value)};
    });
  });
  // An edit asks for a check; the marks say what the last check found until it answers.
  connect(machinePassword_, &SensitiveTextField::textChanged, this, [this](const QString& text) {
    write([&text](NetworkChannelSource& source) { source.machinePassword = text; });
    schedulePasswordValidation();
  });
  connect(channelPassword_, &SensitiveTextField::textChanged, this, [this](const QString& text) {
    write([&text](NetworkChannelSource& source) { source.channelPassword = text; });
    schedulePasswordValidation();
  });
  // The picker's position is turned into a channel ID through channelValues_, which updateRows()
  // fills in step with the entries. The "Select Channel…" entry maps to an empty ID.
  connect(channelPicker_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= channelValues_.size()) return;
    const QString id = channelValues_[index];
    write([&id](NetworkChannelSource& source) { source.channelID = id; });
  });
  if (data_) connect(data_, &DataController::networkSettingsChanged, this, &NetworkChannelSourceOptionsView::refresh);
  if (discovery_) {
    // A changed service list can make the chosen machine reachable or drop it, so the channels are
    // looked up again, but not before the section has first appeared. checkAfterRefresh_ is left
    // alone, so this by itself asks for no new password check.
    connect(discovery_, &DiscoveredServicesSource::servicesChanged, this, [this] {
      if (networkEnabled() && appeared_) refreshChannels();
    });
  }
  refresh();
}

// Without a data controller the network counts as disabled. data_ is a QPointer, so this also
// holds after the controller has been destroyed.
bool NetworkChannelSourceOptionsView::networkEnabled() const { return data_ && data_->networkSettings().enabled; }

QList<DiscoveredService> NetworkChannelSourceOptionsView::services() const {
  return discovery_ ? discovery_->services() : QList<DiscoveredService>{};
}

// Applies a change to a copy of the source and stores it only if it differs. The comparison is
// what ends the loops between write(), refresh() and syncChannelName(): a write that changes
// nothing triggers no further refresh. Several fields set in one change lead to one store and one
// refresh.
void NetworkChannelSourceOptionsView::write(const std::function<void(NetworkChannelSource&)>& change) {
  NetworkChannelSource source = source_.get();
  const NetworkChannelSource before = source;
  change(source);
  if (source == before) return;
  source_.set(source);
  refresh();
}

// Showing the section again, for example after it was hidden, starts a fresh lookup and password
// check. If the network is off at that moment, refresh() makes up for it when the setting turns
// on.
void NetworkChannelSourceOptionsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (networkEnabled()) appear();
}

void NetworkChannelSourceOptionsView::appear() {
  appeared_ = true;
  // The stored passwords are checked once the machine has said which it requires.
  checkAfterRefresh_ = true;
  refreshChannels();
}

// Compares the source with what the previous call saw and reacts to the differences. The first
// call while enabled finds lastConnection_ and lastChannelID_ unset and so reports no change.
// While the network is disabled nothing is recorded, and clearing appeared_ keeps lookups from
// starting until the section appears again.
void NetworkChannelSourceOptionsView::refresh() {
  const bool enabled = networkEnabled();
  disabled_->setVisible(!enabled);
  content_->setVisible(enabled);
  const NetworkChannelSource source = source_.get();
  if (!enabled) {
    wasEnabled_ = false;
    appeared_ = false;
    return;
  }
  const bool turnedOn = !wasEnabled_;
  wasEnabled_ = true;
  // lastConnection_ is an optional of an optional: the outer one says whether a connection was
  // recorded at all, the inner one whether the source had one. Going from no connection to a host
  // therefore counts as a change.
  const bool connectionChanged = lastConnection_ && *lastConnection_ != source.connection;
  const bool channelChanged = lastChannelID_ && *lastChannelID_ != source.channelID;
  // Both must be recorded before the calls below, because syncChannelName() can write and so
  // re-enter refresh(). The nested call then sees equal values and does not react a second time.
  lastConnection_ = source.connection;
  lastChannelID_ = source.channelID;
  updateRows();
  // In the constructor the widget is not visible yet, so the first refresh() starts no lookup;
  // showEvent() does that. When the setting is turned on with the section on screen, no show event
  // comes and appear() is called from here. It looks up the channels itself, hence the else.
  if (turnedOn && isVisible()) {
    appear();
  } else if (connectionChanged && appeared_) {
    // Another machine: what was found for the last one says nothing about it.
    ++validationGeneration_;  // nor does a check of it still under way
    machinePasswordValid_.reset();
    channelPasswordValid_.reset();
    checkAfterRefresh_ = true;
    refreshChannels();
  }
  if (channelChanged) syncChannelName(source.channelID);
}

// Redraws the rows from the source and the latest lookup results. It starts no lookup and does not
// write the source itself, so it can be called at any stage of a refresh or a check.
void NetworkChannelSourceOptionsView::updateRows() {
  const NetworkChannelSource source = source_.get();
  const auto* manual = source.connection ? std::get_if<NetworkChannelSource::ManualConnection>(&*source.connection)
                                         : nullptr;
  hostRow_->setVisible(manual);
  portRow_->setVisible(manual);
  if (manual) {
    FormStyle::setText(host_, manual->host);
    // While the user is in the port field its text is not yet stored, and a lookup finishing
    // meanwhile would overwrite the digits typed so far.
    if (!port_->hasFocus()) FormStyle::setText(port_, QString::number(manual->port));
    if (!manual->host.isEmpty() && !isAcceptableNetworkHost(manual->host)) {
      FormStyle::showError(hostError_, invalidHostMessage(manual->host));
    } else {
      hostError_->hide();
    }
  } else {
    hostError_->hide();
  }
  machinePasswordRow_->setVisible(source.connection.has_value() && machineRequiresPassword_);
  FormStyle::setText(machinePassword_, source.machinePassword);
  FormStyle::setValidityMark(machineMark_, machinePasswordValid_);

  noChannels_->setVisible(availableChannels_.isEmpty());
  channelPicker_->setVisible(!availableChannels_.isEmpty());
  QList<FormStyle::Entry> entries;
  channelValues_.clear();
  if (source.channelID.isEmpty()) {
    entries.append({QStringLiteral("Select Channel\u2026"), {}, false});
    channelValues_.append(QString());
  } else if (std::none_of(availableChannels_.begin(), availableChannels_.end(),
                          [&](const SharedChannelInfo& channel) { return channel.id == source.channelID; })) {
    entries.append({source.channelName + QStringLiteral(" (Unavailable)"), {}, false});
    channelValues_.append(source.channelID);
  }
  for (const auto& channel : availableChannels_) {
    entries.append({channel.name, {}, false});
    channelValues_.append(channel.id);
  }
  FormStyle::setEntries(channelPicker_, entries, static_cast<int>(channelValues_.indexOf(source.channelID)));
  channelPicker_->setEnabled(!refreshing_);
  updateChannelStatus();

  // Whether a channel needs a password, and its language, are known only from the machine's list.
  // Both rows therefore stay hidden for a stored channel that is not in it.
  const auto selected = selectedChannel();
  channelPasswordRow_->setVisible(selected && selected->requiresPassword);
  FormStyle::setText(channelPassword_, source.channelPassword);
  FormStyle::setValidityMark(channelMark_, channelPasswordValid_);
  languageRow_->setVisible(selected.has_value());
  if (selected) {
    // Another machine's text: shown only when it is a locale identifier.
    const auto locale = LocaleIdentifier::wellFormed(selected->languageCode);
    language_->setText(locale ? FormStyle::localeDisplayName(locale->identifier) : QString());
  }

  // A source with a group ID is shown but cannot be edited here: both groups are disabled,
  // passwords included.
  const bool locked = !source.groupID.isEmpty();
  machineGroup_->setEnabled(!locked);
  channelGroup_->setEnabled(!locked);
}

// The order of the tests matters: a running refresh hides the previous outcome, and a failure
// comes before the empty list it leaves behind. A refresh that ended with an empty reason leaves
// answered_ false and shows no line.
void NetworkChannelSourceOptionsView::updateChannelStatus() {
  if (refreshing_) {
    FormStyle::showStatus(channelStatus_, QStringLiteral("Refreshing channels\u2026"), Tone::secondary);
  } else if (!refreshFailure_.isEmpty()) {
    FormStyle::showStatus(channelStatus_, QStringLiteral("Failed to refresh channels: ") + refreshFailure_, Tone::error);
  } else if (answered_ && availableChannels_.isEmpty()) {
    FormStyle::showStatus(channelStatus_, QStringLiteral("The machine shares no channels."), Tone::secondary);
  } else {
    channelStatus_->hide();
  }
}

std::optional<SharedChannelInfo> NetworkChannelSourceOptionsView::selectedChannel() const {
  const QString id = source_.get().channelID;
  for (const auto& channel : availableChannels_) {
    if (channel.id == id) return channel;
  }
  return std::nullopt;
}

// Starts a lookup and marks the section as refreshing. Every path out of here ends in
// finishRefresh(), directly through fail or from the lookup's callback; without that call
// refreshing_ would stay true and the picker disabled. The previous channel list stays in place
// until then.
void NetworkChannelSourceOptionsView::refreshChannels() {
  const std::uint64_t generation = ++refreshGeneration_;
  refreshing_ = true;
  answered_ = false;
  refreshFailure_.clear();
  updateRows();
  const NetworkChannelSource source = source_.get();
  auto fail = [this, generation](const QString& reason) {
    finishRefresh(generation, tl::make_unexpected(reason), false);
  };
  if (!source.connection || !lookup_) {
    fail({});
    return;
  }
  // The answer may arrive after this widget is gone, so the callbacks hold a QPointer and test it
  // before use.
  QPointer<NetworkChannelSourceOptionsView> self(this);
  if (const auto* manual = std::get_if<NetworkChannelSource::ManualConnection>(&*source.connection)) {
    // A host that is no host name or address is never dialled; the field says why.
    if (!isDialableNetworkEndpoint(manual->host, manual->port)) {
      fail({});
      return;
    }
    lookup_->getAvailableChannels(manual->host, manual->port,
                                  [self, generation](tl::expected<SharingDiscoveryAnswer, QString> answer) {
                                    if (self) self->finishRefresh(generation, answer, false);
                                  });
    return;
  }
  // A source that is not a manual connection has to be found among the services currently
  // discovered; the lookup then gets the service itself instead of a host and port.
  if (const auto service = source.discoveredService(services())) {
    lookup_->getAvailableChannels(*service, [self, generation](tl::expected<SharingDiscoveryAnswer, QString> answer) {
      if (self) self->finishRefresh(generation, answer, true);
    });
    return;
  }
  // Before discovery has answered, a machine not listed yet is no failure.
  const bool listed = discovery_ && discovery_->hasAnswered();
  fail(listed ? QStringLiteral("Machine not found on the network") : QString());
}

void NetworkChannelSourceOptionsView::finishRefresh(std::uint64_t generation,
                                                    const tl::expected<SharingDiscoveryAnswer, QString>& answer,
                                                    bool discovered) {
  // Only the newest refresh decides: an older answer may be for another connection.
  if (generation != refreshGeneration_) return;
  if (answer) {
    // The source is brought up to date first, while refreshing_ is still true and the old list is
    // in place. The redraw this causes is provisional; updateRows() and syncChannelName() run
    // again below with the new list.
    applyDiscoveryResponse(*answer);
    machineRequiresPassword_ = answer->machineRequiresPassword;
    QList<SharedChannelInfo> channels = answer->channels;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sorts by name as the user's locale orders them, ignoring case: "b", "A", "C" become "A",
    // "b", "C". The sort is stable, so channels with equal names keep the machine's order.
    std::stable_sort(channels.begin(), channels.end(), [&collator](const SharedChannelInfo& a, const SharedChannelInfo& b) {
      return collator.compare(a.name, b.name) < 0;
    });
    availableChannels_ = channels;
    answered_ = true;
  } else {
    if (!answer.error().isEmpty()) {
      Logging::logger("ChannelViews")
          ->info("{}{}",
                 discovered ? "error refreshing channels for discovered service. " : "error refreshing channels: ",
                 answer.error().toStdString());
    }
    refreshFailure_ = answer.error();
    // After a failure the old list and password requirement no longer describe a machine that
    // answered, so both are dropped. The source keeps its channel ID and passwords.
    availableChannels_.clear();
    machineRequiresPassword_ = false;
  }
  refreshing_ = false;
  updateRows();
  syncChannelName(source_.get().channelID);
  // Only an answer says which passwords the machine requires; without one the check waits for
  // the next refresh that has one.
  if (checkAfterRefresh_ && answer) {
    checkAfterRefresh_ = false;
    validatePasswords();
  }
}

// Matches the stored channel by ID first and takes over its current name. If the ID is unknown, a
// channel with the stored name is adopted instead: with ID "a1" and name "Main" stored, an answer
// listing "Main" as "b7" changes the ID to "b7". If neither matches, the stored channel stays as
// it is.
void NetworkChannelSourceOptionsView::applyDiscoveryResponse(const SharingDiscoveryAnswer& answer) {
  write([&answer](NetworkChannelSource& source) {
    source.machineID = answer.machineID;
    source.machineName = answer.machineName;
    const auto byID = std::find_if(answer.channels.begin(), answer.channels.end(),
                                   [&](const SharedChannelInfo& channel) { return channel.id == source.channelID; });
    if (byID != answer.channels.end()) {
      source.channelName = byID->name;
    } else if (!source.channelName.isEmpty()) {
      const auto byName = std::find_if(answer.channels.begin(), answer.channels.end(),
                                       [&](const SharedChannelInfo& channel) { return channel.name == source.channelName; });
      if (byName != answer.channels.end()) source.channelID = byName->id;
    }
  });
}

// Copies the listed name of the given channel into the source. An ID that is empty or not listed
// leaves the stored name untouched.
void NetworkChannelSourceOptionsView::syncChannelName(const QString& channelID) {
  if (channelID.isEmpty()) return;
  for (const auto& channel : availableChannels_) {
    if (channel.id != channelID) continue;
    if (channel.name != source_.get().channelName) {
      // The name is copied because write() refreshes the view, which may change the list this loop
      // runs over. For the same reason the loop must not go on after the write.
      const QString name = channel.name;
      write([&name](NetworkChannelSource& source) { source.channelName = name; });
    }
    return;
  }
}

// Starting a running timer restarts it. Edits at 0, 300 and 600 ms give one check at 1100 ms.
void NetworkChannelSourceOptionsView::schedulePasswordValidation() { validationTimer_.start(); }

// Finds the host and port to which password checks are sent, or nothing when there is no usable
// target. A discovered service may have no host name yet, in which case no check is made although
// its channels can still be looked up.
std::optional<NetworkChannelSourceOptionsView::Endpoint> NetworkChannelSourceOptionsView::endpoint() const {
  const NetworkChannelSource source = source_.get();
  if (!source.connection) return std::nullopt;
  if (const auto* manual = std::get_if<NetworkChannelSource::ManualConnection>(&*source.connection)) {
    if (!isDialableNetworkEndpoint(manual->host, manual->port)) return std::nullopt;
    return Endpoint{manual->host, manual->port};
  }
  const auto service = source.discoveredService(services());
  if (!service || !service->hostName || !isDialableNetworkEndpoint(*service->hostName, service->port)) {
    return std::nullopt;
  }
  return Endpoint{*service->hostName, static_cast<std::uint16_t>(service->port)};
}

// Runs the check in two steps, machine password and then channel password, both under one
// generation. Without a target or a lookup it returns before raising the generation, so the marks
// and any check under way are left as they were.
void NetworkChannelSourceOptionsView::validatePasswords() {
  const auto target = endpoint();
  if (!target || !lookup_) return;
  const std::uint64_t generation = ++validationGeneration_;
  const NetworkChannelSource source = source_.get();
  // A machine password is sent only when one is required and entered. The channel step then waits
  // for the answer, because it reads machinePasswordValid_.
  if (machineRequiresPassword_ && !source.machinePassword.isEmpty()) {
    QPointer<NetworkChannelSourceOptionsView> self(this);
    const Endpoint endpoint = *target;
    lookup_->validateMachinePassword(target->host, target->port, source.machinePassword,
                                     [self, generation, endpoint](tl::expected<bool, QString> valid) {
                                       if (!self || generation != self->validationGeneration_) return;
                                       // A lookup error is stored as false, the same as a rejected
                                       // password. Only an accepted password makes the field hide
                                       // its text.
                                       self->machinePasswordValid_ = valid ? *valid : false;
                                       if (valid && *valid) self->machinePassword_->setTextHidden(true);
                                       self->updateRows();
                                       self->validateChannelStep(generation, endpoint);
                                     });
    return;
  }
  if (!machineRequiresPassword_) machinePasswordValid_.reset();
  updateRows();
  validateChannelStep(generation, *target);
}

// Second step of a check, called with the generation of the first so that a newer check also
// cancels this one. It needs the selected channel in the current list; otherwise the mark is left
// unchanged.
void NetworkChannelSourceOptionsView::validateChannelStep(std::uint64_t generation, Endpoint target) {
  const NetworkChannelSource source = source_.get();
  const auto selected = selectedChannel();
  if (!selected) return;
  if (!selected->requiresPassword) {
    channelPasswordValid_.reset();
    updateRows();
    return;
  }
  if (source.channelPassword.isEmpty()) return;
  // The comparison is with an optional, so "not checked" counts as not valid too. If the machine
  // password is required but was rejected or never checked, the channel password is marked invalid
  // without asking the machine.
  if (machineRequiresPassword_ && machinePasswordValid_ != true) {
    channelPasswordValid_ = false;
    updateRows();
    return;
  }
  QPointer<NetworkChannelSourceOptionsView> self(this);
  // The machine password is sent along with the channel password, and both come from the source as
  // it was when this step began.
  lookup_->validateChannelPassword(target.host, target.port, source.machinePassword, source.channelID,
                                   source.channelPassword, [self, generation](tl::expected<bool, QString> valid) {
                                     if (!self || generation != self->validationGeneration_) return;
                                     self->channelPasswordValid_ = valid ? *valid : false;
                                     if (valid && *valid) self->channelPassword_->setTextHidden(true);
                                     self->updateRows();
                                   });
}

}  // namespace quorvel

#include "moc_NetworkChannelSourceOptionsView.cpp"
