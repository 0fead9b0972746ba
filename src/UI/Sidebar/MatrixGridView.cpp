#include "UI/Sidebar/MatrixGridView.h"

#include "UI/Helpers/ControlEdgeStyle.h"
#include "UI/Helpers/KeyboardContextMenu.h"
#include "UI/Helpers/ShownName.h"
#include "UI/Helpers/StatusColors.h"

#include <QApplication>

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

namespace {
constexpr int kSummaryRole = Qt::UserRole + 1;
constexpr int kDisabledRole = Qt::UserRole + 2;
// Space before and after a title reading upwards.
constexpr int kUpwardTitleMargin = 4;

// Summary cells show a soft marker, disabled cells a grey fill and never a mark; every other
// cell is the standard check box.
class MatrixCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool summary = index.data(kSummaryRole).toBool();
    const bool disabled = index.data(kDisabledRole).toBool();
    if (!summary && !disabled) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const QPalette& palette = option.palette;
    if (disabled) {
      QColor fill = palette.color(QPalette::PlaceholderText);
      fill.setAlphaF(0.1);
      painter->fillRect(option.rect, fill);
    } else {
      QColor background = palette.color(QPalette::Text);
      background.setAlphaF(0.06);
      painter->fillRect(option.rect, background);
      if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
        // Opaque and legible as a graphic on the cell: a see-through accent read at 1.5:1.
        painter->setBrush(StatusColors::legible(palette.color(QPalette::Highlight), palette, QPalette::Base));
        painter->drawRoundedRect(QRectF(option.rect).adjusted(4, 4, -4, -4), 4, 4);
      }
    }
    painter->restore();
    // The cell the keyboard is on shows it, as a plain cell does.
    ControlEdgeStyle::drawItemFocus(option, painter);
  }
};

// Column headers read upwards so long names fit above narrow cells.
class UpwardHeaderView : public QHeaderView {
 public:
  UpwardHeaderView() : QHeaderView(Qt::Horizontal) {}

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    painter->save();
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    const QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    painter->translate(rect.left(), rect.bottom());
    painter->rotate(-90);
    const QRect textRect(kUpwardTitleMargin, 0, rect.height() - 2 * kUpwardTitleMargin, rect.width());
    const QVariant foreground = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::ForegroundRole) : QVariant();
    painter->setPen(foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color()
                                                    : palette().color(QPalette::ButtonText));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      fontMetrics().elidedText(text, textElideMode(), textRect.width()));
    painter->restore();
  }
};

constexpr int kPlaceholderRole = Qt::UserRole + 3;
constexpr int kDefaultDotRole = Qt::UserRole + 4;

// "Untitled" stands for a missing name: drawn as a placeholder, not as a name. Its colour is
// given by `recolor`, from the palette of the moment.
void showAsPlaceholder(QTableWidgetItem* header) {
  header->setData(kPlaceholderRole, true);
  QFont font = header->font();
  font.setItalic(true);
  header->setFont(font);
}

QIcon dotIcon(const QColor& color) {
  QPixmap pixmap(8, 8);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(pixmap.rect());
  return QIcon(pixmap);
}
}  // namespace

MatrixGridView::MatrixGridView(QWidget* parent) : QWidget(parent), table_(new QTableWidget(this)) {
  table_->setHorizontalHeader(new UpwardHeaderView);
  // A title longer than its header ends in "…"; the whole title is the header's tooltip.
  for (QHeaderView* header : {table_->horizontalHeader(), table_->verticalHeader()})
    header->setTextElideMode(Qt::ElideRight);
  table_->setObjectName(QStringLiteral("matrixTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  // Nothing to select: the corner is not a button.
  table_->setCornerButtonEnabled(false);
  // Arrows move between cells; Tab leaves the grid for the next control.
  table_->setTabKeyNavigation(false);
  table_->installEventFilter(this);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->horizontalHeader()->setSectionsClickable(true);
  table_->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->setItemDelegate(new MatrixCellDelegate(table_));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(table_);

  connect(table_, &QTableWidget::cellClicked, this, &MatrixGridView::cellClicked);
  // Taps are delivered after the click returns: the handler may rebuild the table.
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (!content_.onColumnHeaderClick) return;
    QMetaObject::invokeMethod(this, [this, column] {
      if (content_.onColumnHeaderClick && column < content_.columnCount) content_.onColumnHeaderClick(column);
    }, Qt::QueuedConnection);
  });
  connect(table_->verticalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int row) { editRowName(row); });
  connect(table_->verticalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const int row = table_->verticalHeader()->logicalIndexAt(pos);
    if (row < 0 || !content_.rowMenu) return;
    QMenu* menu = content_.rowMenu(row);
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(table_->verticalHeader()->viewport()->mapToGlobal(pos));
  });
  // From the keyboard: the menu of the focused cell's row, asked of its header.
  KeyboardContextMenu::install(table_, [this]() -> std::optional<KeyboardContextMenu::Place> {
    const QModelIndex current = table_->currentIndex();
    QHeaderView* rows = table_->verticalHeader();
    if (!current.isValid() || rows->isHidden()) return std::nullopt;
    table_->scrollTo(current);
    const QPoint at(rows->viewport()->width() / 2,
                    rows->sectionViewportPosition(current.row()) + rows->sectionSize(current.row()) / 2);
    return KeyboardContextMenu::Place{rows->viewport(), at};
  });
}

bool MatrixGridView::eventFilter(QObject* watched, QEvent* event) {
  // Space and Return act on the focused cell as a click does, only while the grid itself has
  // the keyboard: a key the name editor leaves unhandled (Return ends the edit) reaches the
  // table too, and must not toggle a cell nobody looked at.
  if (watched == table_ && event->type() == QEvent::KeyPress && table_->hasFocus()) {
    const auto* press = static_cast<QKeyEvent*>(event);
    const int key = press->key();
    const QModelIndex current = table_->currentIndex();
    const bool plain = !(press->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select) &&
        current.isValid()) {
      cellClicked(current.row(), current.column());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MatrixGridView::setContent(MatrixGridContent content) {
  content_ = std::move(content);
  rebuild();
}

QLineEdit* MatrixGridView::editRowName(int row) {
  if (!content_.onRowRename || row < 0 || row >= content_.rowCount) return nullptr;
  if (nameEditor_) nameEditor_->deleteLater();
  auto* header = table_->verticalHeader();
  nameEditor_ = new QLineEdit(header->viewport());
  nameEditor_->setObjectName(QStringLiteral("rowNameEditor"));
  nameEditor_->setPlaceholderText(tr("Untitled"));
  nameEditor_->setText(content_.rowName ? content_.rowName(row) : QString());
  nameEditor_->setGeometry(0, header->sectionViewportPosition(row), header->viewport()->width(), header->sectionSize(row));
  // The closure of this build maps the row to its item, so later rebuilds do not retarget the edit.
  auto rename = content_.onRowRename;
  connect(nameEditor_, &QLineEdit::textEdited, this, [rename, row](const QString& text) { rename(row, text); });
  connect(nameEditor_, &QLineEdit::editingFinished, nameEditor_, &QObject::deleteLater);
  nameEditor_->show();
  nameEditor_->setFocus();
  return nameEditor_;
}

void MatrixGridView::rebuild() {
  const auto& c = content_;
  // A rebuild after a toggle keeps the keyboard on the cell it toggled.
  const QModelIndex current = table_->currentIndex();
  table_->clear();
  table_->setRowCount(c.rowCount);
  table_->setColumnCount(c.columnCount);
  table_->horizontalHeader()->setDefaultSectionSize(c.cellSize);
  table_->verticalHeader()->setDefaultSectionSize(c.cellSize);
  table_->verticalHeader()->setFixedWidth(c.rowHeaderWidth);
  int longestTitle = 0;
  for (int column = 0; column < c.columnCount; ++column) {
    // Headers are plain text built from the configuration, never markup.
    auto* header = new QTableWidgetItem(c.columnHeader ? c.columnHeader(column) : QString());
    header->setToolTip(header->text());
    longestTitle = std::max(longestTitle, table_->horizontalHeader()->fontMetrics().horizontalAdvance(header->text()));
    if (c.isColumnHeaderPlaceholder && c.isColumnHeaderPlaceholder(column)) showAsPlaceholder(header);
    table_->setHorizontalHeaderItem(column, header);
  }
  table_->horizontalHeader()->setFixedHeight(
      std::clamp(longestTitle + 2 * kUpwardTitleMargin, c.columnHeaderHeight,
                 std::max(c.columnHeaderHeight, c.maximumColumnHeaderHeight)));
  // The row titles are cut here: the style draws a header's text beside its icon without
  // leaving the icon's room out of the cut.
  auto* rows = table_->verticalHeader();
  const int margin = rows->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, rows);
  const int iconSide = rows->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, rows);
  const int titleRoom = c.rowHeaderWidth - iconSide - 4 * margin;
  for (int row = 0; row < c.rowCount; ++row) {
    const QString title = c.rowHeader ? c.rowHeader(row) : QString();
    auto* header = new QTableWidgetItem(ShownName::elided(title, rows->fontMetrics(), titleRoom));
    header->setToolTip(title);
    if (c.isRowHeaderPlaceholder && c.isRowHeaderPlaceholder(row)) showAsPlaceholder(header);
    if (const auto color = c.rowColor ? c.rowColor(row) : std::nullopt)
      header->setIcon(dotIcon(*color));
    else
      header->setData(kDefaultDotRole, true);
    table_->setVerticalHeaderItem(row, header);
  }
  recolor();

  for (int row = 0; row < c.rowCount; ++row) {
    for (int column = 0; column < c.columnCount; ++column) {
      // A summary cell is never asked whether it is disabled; a disabled one never whether it is on.
      const bool summary = c.isCellSummary && c.isCellSummary(row, column);
      const bool disabled = !summary && c.isCellDisabled && c.isCellDisabled(row, column);
      const bool active = !disabled && c.isCellActive && c.isCellActive(row, column);
      auto* item = new QTableWidgetItem;
      item->setFlags(disabled ? Qt::NoItemFlags : Qt::ItemIsEnabled);
      if (!disabled) item->setData(Qt::CheckStateRole, active ? Qt::Checked : Qt::Unchecked);
      item->setData(kSummaryRole, summary);
      item->setData(kDisabledRole, disabled);
      table_->setItem(row, column, item);
    }
  }
  if (current.isValid() && current.row() < c.rowCount && current.column() < c.columnCount)
    table_->setCurrentCell(current.row(), current.column(), QItemSelectionModel::NoUpdate);
  const QString name = tr("Matrix grid, %1 rows by %2 columns").arg(c.rowCount).arg(c.columnCount);
  setAccessibleName(name);
  table_->setAccessibleName(name);
}

void MatrixGridView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) recolor();
}

void MatrixGridView::recolor() {
  const QPalette& p = palette();
  // The palette's placeholder colour, legible on the headers' button-coloured background.
  const QColor placeholder = StatusColors::legible(p.color(QPalette::PlaceholderText), p, QPalette::Button);
  const QIcon accentDot = dotIcon(p.color(QPalette::Highlight));
  for (int column = 0; column < table_->columnCount(); ++column)
    if (auto* header = table_->horizontalHeaderItem(column); header && header->data(kPlaceholderRole).toBool())
      header->setForeground(placeholder);
  for (int row = 0; row < table_->rowCount(); ++row) {
    auto* header = table_->verticalHeaderItem(row);
    if (!header) continue;
    if (header->data(kPlaceholderRole).toBool()) header->setForeground(placeholder);
    if (header->data(kDefaultDotRole).toBool()) header->setIcon(accentDot);
  }
}

void MatrixGridView::cellClicked(int row, int column) {
  auto* item = table_->item(row, column);
  if (!item || !(item->flags() & Qt::ItemIsEnabled) || item->data(kSummaryRole).toBool()) return;
  if (!content_.onCellTap) return;
  QMetaObject::invokeMethod(this, [this, row, column] {
    if (content_.onCellTap && row < content_.rowCount && column < content_.columnCount) content_.onCellTap(row, column);
  }, Qt::QueuedConnection);
}

}  // namespace quorvel

#include "moc_MatrixGridView.cpp"
