/*
 * Builds the OSC settings page and keeps it in step with the data controller, which holds the
 * settings. An edit takes a copy of the server configuration or of the destination list, changes
 * it and hands the whole back. The controller's change signals lead to refreshServer and
 * refreshDestinations, which show the stored state again. Destination rows keep only an id, so a
 * click or a deletion still means the same destination after the list has changed order.
 */
#include "UI/Settings/OSCSettingsPage.h"

#include "UI/Helpers/ElidedLabel.h"
#include "UI/Helpers/KeyboardContextMenu.h"
#include "UI/Helpers/ShownName.h"
#include "UI/Helpers/StatusColors.h"

#include "Data/DataController.h"
#include "UI/Settings/HelpText.h"
#include "UI/Settings/InterfaceMonitor.h"
#include "UI/Settings/NetworkInterfacePicker.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsViewModel.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>

namespace quorvel {

namespace {


}  // namespace

OSCSettingsPage::OSCSettingsPage(DataController& dataController, SettingsViewModel& viewModel,
                                 SettingsServices services, QWidget* parent)
    : QWidget(parent), data_(dataController), viewModel_(viewModel), services_(services.withDefaults()) {
  auto* layout = new QVBoxLayout(this);

  auto* server = SettingsControls::section(tr("Server (Receive)"));
  enable_ = new QCheckBox(tr("Enable"));
  server->layout()->addWidget(enable_);
  // One container holds the interface, port and transport rows, so refreshServer can hide them
  // together while the server is off.
  serverRows_ = new QWidget;
  auto* form = new QFormLayout(serverRows_);
  form->setContentsMargins(0, 0, 0, 0);
  // The picker reads and writes through this pair of functions. The write changes only the
  // interface in a fresh copy of the configuration, so the port and transports stored meanwhile
  // are kept.
  Binding<std::optional<QString>> interfaceSetting(
      [this] { return data_.oscServerConfiguration().interface; },
      [this](const std::optional<QString>& name) {
        auto configuration = data_.oscServerConfiguration();
        configuration.interface = name;
        data_.setOscServerConfiguration(configuration);
      });
  interface_ = new OptionalNetworkInterfacePicker(
      tr("Network Interface"), interfaceSetting,
      new InterfaceMonitor(services_.networkInterfaces, services_.watchNetworkChanges));
  form->addRow(SettingsControls::plainLabel(tr("Network Interface")), interface_);
  port_ = new QLineEdit;
  port_->setAlignment(Qt::AlignRight);
  port_->setAccessibleName(tr("Port"));
  form->addRow(SettingsControls::plainLabel(tr("Port")), port_);
  portError_ = SettingsControls::errorLabel();
  form->addRow(portError_);
  udp_ = new QCheckBox(tr("UDP"));
  tcp_ = new QCheckBox(tr("TCP"));
  form->addRow(udp_);
  form->addRow(tcp_);
  server->layout()->addWidget(serverRows_);
  docs_ = new QPushButton(tr("Learn more about OSC in Quorvel"));
  docs_->setFlat(true);
  QFont small = docs_->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  docs_->setFont(small);
  StatusColors::apply(docs_, Tone::link);
  server->layout()->addWidget(docs_);
  layout->addWidget(server);

  auto* destinations = SettingsControls::section(tr("Destinations (Send)"));
  empty_ = SettingsControls::plainLabel(tr("No destinations configured"));
  SettingsControls::makeSecondary(empty_);
  destinations->layout()->addWidget(empty_);
  // The rows have a layout of their own, so rebuilding them leaves them between the empty text and
  // the footer.
  rowsLayout_ = new QVBoxLayout;
  rowsLayout_->setSpacing(2);
  // QLayout itself has no addLayout; the cast holds because SettingsControls::section gives its
  // box a QVBoxLayout.
  static_cast<QVBoxLayout*>(destinations->layout())->addLayout(rowsLayout_);
  auto* footer = new QHBoxLayout;
  add_ = new QPushButton(tr("Add Destination"));
  add_->setFlat(true);
  add_->setToolTip(tr("Create a new destination"));
  footer->addWidget(add_);
  footer->addStretch();
  static_cast<QVBoxLayout*>(destinations->layout())->addLayout(footer);
  layout->addWidget(destinations);
  layout->addStretch();

  // Reads the configuration at the moment of the change, not when the page was built, so one
  // switch does not write back old values of the others.
  auto writeServer = [this](auto change) {
    auto configuration = data_.oscServerConfiguration();
    change(configuration);
    data_.setOscServerConfiguration(configuration);
  };
  connect(enable_, &QCheckBox::toggled, this,
          [writeServer](bool on) { writeServer([on](OSCServerConfiguration& c) { c.isEnabled = on; }); });
  connect(udp_, &QCheckBox::toggled, this,
          [writeServer](bool on) { writeServer([on](OSCServerConfiguration& c) { c.enableUDP = on; }); });
  connect(tcp_, &QCheckBox::toggled, this,
          [writeServer](bool on) { writeServer([on](OSCServerConfiguration& c) { c.enableTCP = on; }); });
  // editingFinished comes on Return or when the field loses focus, so a half-typed port is not
  // judged at each key.
  connect(port_, &QLineEdit::editingFinished, this, &OSCSettingsPage::commitPort);
  connect(docs_, &QPushButton::clicked, this, [this] { services_.openUrl(services_.oscDocumentation); });
  connect(add_, &QPushButton::clicked, this, &OSCSettingsPage::addDestination);
  connect(&data_, &DataController::oscServerConfigurationChanged, this, &OSCSettingsPage::refreshServer);
  connect(&data_, &DataController::oscDestinationsChanged, this, &OSCSettingsPage::refreshDestinations);
  // The signals report only later changes, so the first fill is done here, once all the widgets
  // exist.
  refreshServer();
  refreshDestinations();
}

QString OSCSettingsPage::addressLine(const OSCDestination& destination) {
  return destination.host + QLatin1Char(':') + QString::number(destination.port) + QLatin1Char(' ') +
         (destination.transport == OSCDestination::Transport::tcp ? QStringLiteral("TCP") : QStringLiteral("UDP"));
}

// Stores the typed port, or leaves the configuration alone while enteredPort shows its error. The
// field is then rewritten from the stored value, which tidies the entry: " 9000 " becomes "9000".
void OSCSettingsPage::commitPort() {
  const auto port = SettingsControls::enteredPort(port_->text(), portError_);
  if (!port) return;
  auto configuration = data_.oscServerConfiguration();
  configuration.receivePort = *port;
  data_.setOscServerConfiguration(configuration);
  SettingsControls::setText(port_, SettingsControls::portText(data_.oscServerConfiguration().receivePort));
}

void OSCSettingsPage::refreshServer() {
  const auto& configuration = data_.oscServerConfiguration();
  SettingsControls::setChecked(enable_, configuration.isEnabled);
  serverRows_->setVisible(configuration.isEnabled);
  // A rejected entry stays in the field beside its error when another setting changes. isHidden
  // looks at the label's own flag; isVisible would also be false whenever the page itself is not
  // on screen.
  if (portError_->isHidden()) SettingsControls::setText(port_, SettingsControls::portText(configuration.receivePort));
  SettingsControls::setChecked(udp_, configuration.enableUDP);
  SettingsControls::setChecked(tcp_, configuration.enableTCP);

  interface_->refresh();
}

// Builds a flat button whose content is a layout of labels: dot, name over address, chevron. It
// has no parent yet; refreshDestinations hands it over by adding it to the rows layout.
QPushButton* OSCSettingsPage::makeRow(const OSCDestination& destination) {
  auto* row = new QPushButton;
  row->setFlat(true);
  row->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(6, 4, 6, 4);
  // A filled or hollow circle shows the state by shape as well as by colour.
  auto* dot = SettingsControls::plainLabel(destination.isEnabled ? QStringLiteral("\u25CF") : QStringLiteral("\u25CB"));
  dot->setObjectName(QStringLiteral("status-dot"));
  QFont dotFont = dot->font();
  dotFont.setPointSize(8);
  dot->setFont(dotFont);
  StatusColors::apply(dot, destination.isEnabled ? Tone::success : Tone::secondary);
  h->addWidget(dot);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* name = new ElidedLabel(ShownName::orUntitled(destination.name));
  name->setObjectName(QStringLiteral("name"));
  QFont medium = name->font();
  medium.setWeight(QFont::Medium);
  name->setFont(medium);
  if (ShownName::isUntitled(destination.name)) ShownName::showAsUntitled(name);
  auto* address = SettingsControls::plainLabel(addressLine(destination));
  address->setObjectName(QStringLiteral("address"));
  QFont caption = address->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  address->setFont(caption);
  SettingsControls::makeSecondary(address);
  texts->addWidget(name);
  texts->addWidget(address);
  // The stretch gives the texts the spare width and keeps the chevron at the right edge.
  h->addLayout(texts, 1);
  auto* chevron = SettingsControls::plainLabel(QStringLiteral("\u203A"));
  SettingsControls::makeSecondary(chevron);
  h->addWidget(chevron);
  // A push button takes its size hint from its own text and icon, not from a layout inside it, so
  // without this the two lines of text could be cut off.
  row->setMinimumHeight(h->sizeHint().height());
  // The button has no text of its own, so assistive tools need the name set here.
  row->setAccessibleName(name->fullText());

  // The handlers capture a copy of the id, since the reference may not outlive this call.
  const QUuid id = destination.id;
  connect(row, &QPushButton::clicked, this, [this, id] { openDestination(id); });
  connect(row, &QWidget::customContextMenuRequested, this, [this, row, id](const QPoint& at) {
    // popup returns at once, so the menu must live on the heap; it goes when it closes, or with
    // its row.
    auto* menu = new QMenu(row);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(style()->standardIcon(QStyle::SP_TrashIcon), tr("Delete"));
    connect(remove, &QAction::triggered, this, [this, id] { deleteDestination(id); });
    menu->popup(row->mapToGlobal(at));
  });
  KeyboardContextMenu::installOnItem(row);
  auto* deleteAction = new QAction(tr("Delete"), row);
  deleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
  // Every row has its own Delete shortcut. Limited to the widget, it acts only for the row with
  // the focus; a window-wide one would be ambiguous with two rows.
  deleteAction->setShortcutContext(Qt::WidgetShortcut);
  connect(deleteAction, &QAction::triggered, this, [this, id] { deleteDestination(id); });
  row->addAction(deleteAction);
  return row;
}

// Discards all rows and builds them again in list order, so rows_ matches the stored list index by
// index.
void OSCSettingsPage::refreshDestinations() {
  // A row's own menu or shortcut can lead here through deleteDestination, so the row must survive
  // until its handler has returned.
  for (auto* row : std::as_const(rows_)) row->deleteLater();
  rows_.clear();
  const auto& destinations = data_.oscDestinations();
  empty_->setVisible(destinations.isEmpty());
  for (const auto& destination : destinations) {
    QPushButton* row = makeRow(destination);
    rowsLayout_->addWidget(row);
    rows_.append(row);
  }
}

void OSCSettingsPage::addDestination() {
  OSCDestination destination;
  destination.host = QStringLiteral("127.0.0.1");
  destination.port = 8000;
  destination.transport = OSCDestination::Transport::udp;
  destination.isEnabled = true;
  auto list = data_.oscDestinations();
  list.append(destination);
  // The list is stored before the page opens, because the page is given only the id and the
  // destination has to be found by it.
  data_.setOscDestinations(list);
  openDestination(destination.id);
}

// Only the current page changes here; SettingsPage::sidebarTab keeps the OSC tab highlighted for
// it.
void OSCSettingsPage::openDestination(const QUuid& id) { viewModel_.setCurrentPage(SettingsPage::oscDestinationPage(id)); }

// Matches by id, not by position; an id that is no longer in the list removes nothing.
void OSCSettingsPage::deleteDestination(const QUuid& id) {
  auto list = data_.oscDestinations();
  list.removeIf([&id](const OSCDestination& destination) { return destination.id == id; });
  data_.setOscDestinations(list);
}

// Positions refer to the list as it stands at the call. Copying the kept entries avoids shifting
// indexes: {0, 2} on A, B, C leaves B. Repeated or out-of-range positions have no effect.
void OSCSettingsPage::deleteDestinations(const QList<int>& positions) {
  QList<OSCDestination> kept;
  const auto& list = data_.oscDestinations();
  for (int i = 0; i < list.size(); ++i) {
    if (!positions.contains(i)) kept.append(list[i]);
  }
  data_.setOscDestinations(kept);
}

}  // namespace quorvel

#include "moc_OSCSettingsPage.cpp"
