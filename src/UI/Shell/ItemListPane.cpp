/*
 * Shows the configuration's channels as rows carrying their id as text, and keeps the current row
 * and the view model's selection in step both ways. A configuration change rebuilds the rows and
 * then restores the selection, while a row picked by the user goes to the view model. Both
 * programmatic paths raise `updating_`, so their own row changes are not taken for a choice.
 */
#include "UI/Shell/ItemListPane.h"

#include "Data/DataController.h"
#include "UI/Shell/MainWindowViewModel.h"

namespace quorvel {

ItemListPane::ItemListPane(MainWindowContext context, QWidget* parent)
    : QListWidget(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("itemList"));
  setSelectionMode(QAbstractItemView::SingleSelection);
  reload();
  connect(context_.dataController, &DataController::configurationChanged, this, &ItemListPane::reload);
  connect(context_.viewModel, &MainWindowViewModel::selectionChanged, this, &ItemListPane::followSelection);
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
    if (updating_ || row < 0) return;
    const auto id = QUuid::fromString(item(row)->data(Qt::UserRole).toString());
    context_.viewModel->setSelection(id);
  });
}

void ItemListPane::reload() {
  // Clearing the list moves the current row; without the flag that would overwrite the window's
  // selection.
  updating_ = true;
  clear();
  for (const auto& entry : context_.dataController->configuration().channels()) {
    // QListWidget shows its text as plain text: names from files or other machines stay literal.
    auto* row = new QListWidgetItem(entry.name().isEmpty() ? QStringLiteral("Untitled") : entry.name(), this);
    row->setData(Qt::UserRole, entry.id().toString());
  }
  updating_ = false;
  followSelection();
}

void ItemListPane::followSelection() {
  updating_ = true;
  const auto& selection = context_.viewModel->selection();
  // Stays -1 without a selection or a matching row, which leaves no row current.
  int selectedRow = -1;
  for (int row = 0; selection && row < count(); ++row) {
    if (QUuid::fromString(item(row)->data(Qt::UserRole).toString()) == *selection) selectedRow = row;
  }
  setCurrentRow(selectedRow);
  updating_ = false;
}

}  // namespace quorvel

#include "moc_ItemListPane.cpp"
