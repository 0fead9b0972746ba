/*
 * Shows the channel grid or the group grid inside one view and replaces the whole grid when the
 * tab changes. A choice in the picker is turned back into a tab, queued to setSelectedTab, and
 * from there reaches showGrid, which discards the old grid and builds the next one with a fresh
 * picker in it. The selected tab is the only state carried from one grid to the next.
 */
#include "UI/Sidebar/RoutingMatrixWindow.h"

#include "UI/Channels/FormStyle.h"
#include "UI/Sidebar/ChannelMatrixGridView.h"
#include "UI/Sidebar/GroupMatrixGridView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel {

RoutingMatrixView::RoutingMatrixView(DataController& data, AudioDeviceWatching* devices, Tab tab, QWidget* parent)
    : QWidget(parent), data_(data), devices_(devices), tab_(tab), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  // Called directly because setSelectedTab would return early for the tab already stored in tab_.
  showGrid();
}

QString RoutingMatrixView::tabText(Tab tab) {
  return tab == Tab::channels ? QStringLiteral("Channels") : QStringLiteral("Groups");
}

std::optional<RoutingMatrixView::Tab> RoutingMatrixView::tabFromText(const QString& text) {
  if (text == QLatin1String("Channels")) return Tab::channels;
  if (text == QLatin1String("Groups")) return Tab::groups;
  return std::nullopt;
}

void RoutingMatrixView::setSelectedTab(Tab tab) {
  if (tab == tab_) return;
  tab_ = tab;
  showGrid();
}

QWidget* RoutingMatrixView::makeTabPicker() {
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  auto* picker = new QComboBox;
  picker->setObjectName(QStringLiteral("tabPicker"));
  for (Tab tab : {Tab::channels, Tab::groups}) picker->addItem(tabText(tab));
  // The index follows the order of the loop above, and is set before the signal is connected so
  // that it starts no switch.
  picker->setCurrentIndex(tab_ == Tab::channels ? 0 : 1);
  row->addWidget(picker);
  // The corner has no room to show the picker's label.
  FormStyle::addHiddenLabel(holder, tr("Matrix"), picker);
  // The picker lives inside the grid it replaces, so the switch happens after its signal returns.
  connect(picker, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    const auto tab = tabFromText(text);
    if (!tab) return;
    QMetaObject::invokeMethod(this, [this, tab] { setSelectedTab(*tab); }, Qt::QueuedConnection);
  });
  return holder;
}

void RoutingMatrixView::showGrid() {
  if (grid_) {
    // Deletion waits for the event loop, so the old grid leaves the layout and is hidden now;
    // otherwise both could show for a moment.
    layout_->removeWidget(grid_);
    grid_->hide();
    grid_->deleteLater();
  }
  // A new grid each time: the routing grid's collapsed devices last only while it is shown.
  if (tab_ == Tab::channels) {
    auto* grid = new ChannelMatrixGridView(data_, devices_);
    grid->setTabPicker(makeTabPicker());
    grid_ = grid;
  } else {
    auto* grid = new GroupMatrixGridView(data_);
    grid->setTabPicker(makeTabPicker());
    grid_ = grid;
  }
  // The grid was made without a parent; adding it to this view's layout makes the view its owner.
  layout_->addWidget(grid_);
}

QWidget* makeRoutingMatrixWindow(DataController& data, AudioDeviceWatching* devices) {
  // Made without a parent, so whoever receives the view has to take ownership.
  auto* view = new RoutingMatrixView(data, devices, RoutingMatrixView::Tab::channels);
  view->setWindowTitle(QStringLiteral("Routing Matrix"));
  view->resize(900, 600);
  return view;
}

}  // namespace quorvel

#include "moc_RoutingMatrixWindow.cpp"
