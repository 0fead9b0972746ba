/*
 * Shows which channels belong to which groups as a grid and writes each click, rename or menu
 * action back to the data controller. Every edit copies the configuration, changes the copy and
 * sets it; the controller's configurationChanged signal then leads to rebuild(), which describes
 * the grid anew as a set of closures. These closures hold the groups and channels as they were at
 * that build, so a row or column number is turned into an id from the same lists that were drawn.
 */
#include "UI/Sidebar/GroupMatrixGridView.h"

#include "Data/DataController.h"
#include "UI/Sidebar/ChannelsOutlineActions.h"
#include "UI/Sidebar/MatrixGridPage.h"
#include "UI/Sidebar/MatrixGridView.h"
#include "UI/Sidebar/SidebarItemRules.h"

#include <QMenu>
#include <QVBoxLayout>

namespace quorvel {

GroupMatrixGridView::GroupMatrixGridView(DataController& data, QWidget* parent)
    : QWidget(parent), data_(data), page_(new MatrixGridPage(tr("Add Group"))) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Adding the page to the layout makes this view its parent and owner.
  layout->addWidget(page_);

  connect(page_, &MatrixGridPage::addRequested, this, &GroupMatrixGridView::addGroup);
  connect(&data_, &DataController::configurationChanged, this, &GroupMatrixGridView::rebuild);
  rebuild();
}

MatrixGridView* GroupMatrixGridView::grid() const { return page_->grid(); }

void GroupMatrixGridView::setTabPicker(QWidget* picker) { page_->setTabPicker(picker); }

void GroupMatrixGridView::rebuild() {
  const auto& configuration = data_.configuration();
  const auto groups = configuration.communicationGroups();
  const auto channels = configuration.communicationChannels();
  // Without rows or columns there is no grid. Two groups and no channels give "No Channels"; no
  // groups give "No Groups", whether or not there are channels.
  if (groups.isEmpty() || channels.isEmpty()) {
    if (!groups.isEmpty())
      page_->showEmpty(tr("No Channels"), tr("Add channels first, then assign them to groups."));
    else
      page_->showEmpty(tr("No Groups"), tr("Add a group to manage channel collections."));
    return;
  }
  page_->showGrid();

  QList<bool> network;
  // The index is built once and asked for each group; the closures keep the answers, not the
  // index, which ends with this call.
  const ConfigurationGroupIndex index(configuration);
  for (const auto& group : groups) network.append(index.isNetworkGroup(group));

  MatrixGridContent content;
  content.rowCount = static_cast<int>(groups.size());
  content.columnCount = static_cast<int>(channels.size());
  // The size serves as both row height and column width. The header height below is a minimum: a
  // longest title of 60 pixels still gets 120.
  content.cellSize = 28;
  content.rowHeaderWidth = 160;
  content.columnHeaderHeight = 120;
  // A group without a colour yields nullopt, for which the grid draws a dot in the palette's
  // highlight colour.
  content.rowColor = [groups](int row) -> std::optional<QColor> {
    const auto& color = groups[row].color;
    return color ? std::optional<QColor>(color->toQColor()) : std::nullopt;
  };
  content.rowHeader = [groups, network](int row) {
    const QString name = groups[row].name.isEmpty() ? tr("Untitled") : groups[row].name;
    return network[row] ? name + QStringLiteral(" (network)") : name;
  };
  content.columnHeader = [channels](int column) {
    const auto& name = channels[column].name;
    return name.isEmpty() ? tr("Untitled") : name;
  };
  // Tests the name itself, not the shown text, so a channel really called "Untitled" isn't drawn
  // as a placeholder.
  content.isColumnHeaderPlaceholder = [channels](int column) { return channels[column].name.isEmpty(); };
  content.isRowHeaderPlaceholder = [groups](int row) { return groups[row].name.isEmpty(); };
  content.isCellActive = [groups, channels](int row, int column) {
    return groups[row].channels.contains(channels[column].id);
  };
  // The grid leaves these cells without a check box and ignores clicks on them.
  content.isCellDisabled = [network](int row, int) { return network[row]; };
  content.onCellTap = [this, groups, channels](int row, int column) {
    toggleMembership(groups[row].id, channels[column].id);
  };
  // Fills the rename editor from the configuration of the moment, not from the header text, which
  // may carry "Untitled" or the network suffix. A group that is gone gives an empty text.
  content.rowName = [this, groups](int row) {
    for (const auto& item : data_.configuration().channels())
      if (item.id() == groups[row].id) return item.isGroup() ? item.group()->name : QString();
    return QString();
  };
  // Called at every edit of the text, so typing three letters makes three calls. The id keeps the
  // rename on its group even if rows have moved, and nothing is written when renameItem() returns
  // false.
  content.onRowRename = [this, groups](int row, const QString& name) {
    SessionConfiguration configuration = data_.configuration();
    if (ChannelsOutlineActions::renameItem(configuration, groups[row].id, name, &CommunicationItem::isGroup))
      data_.setConfiguration(std::move(configuration));
  };
  content.rowMenu = [this](int row) { return makeRowMenu(row, this); };
  grid()->setContent(std::move(content));
}

QMenu* GroupMatrixGridView::makeRowMenu(int row, QWidget* parent) {
  const auto groups = data_.configuration().communicationGroups();
  // The row is looked up in the current configuration, which may have fewer groups by now; the
  // grid opens no menu for null.
  if (row < 0 || row >= groups.size()) return nullptr;
  const CommunicationGroup group = groups[row];
  auto* menu = new QMenu(parent);
  // Both act on the group as it stood when the menu was made.
  if (SidebarItemRules::isNetworkGroup(group, data_.configuration())) {
    menu->addAction(tr("Remove Group & Members"), this, [this, group] {
      SessionConfiguration configuration = data_.configuration();
      configuration.removeGroupWithMembers(group);
      data_.setConfiguration(std::move(configuration));
    });
  } else {
    menu->addAction(tr("Delete Group"), this, [this, group] {
      SessionConfiguration configuration = data_.configuration();
      configuration.remove(CommunicationItem(group));
      data_.setConfiguration(std::move(configuration));
    });
  }
  return menu;
}

// Reached from the add button of either page, grid or empty state.
void GroupMatrixGridView::addGroup() {
  CommunicationGroup group(QUuid::createUuid());
  SessionConfiguration configuration = data_.configuration();
  configuration.add(group);
  data_.setConfiguration(std::move(configuration));
}

// Takes ids because they still name the same group and channel after a rebuild has changed the
// rows.
void GroupMatrixGridView::toggleMembership(QUuid groupID, QUuid channelID) {
  SessionConfiguration configuration = data_.configuration();
  configuration.toggleMember(channelID, groupID);
  data_.setConfiguration(std::move(configuration));
}

}  // namespace quorvel

#include "moc_GroupMatrixGridView.cpp"
