/*
 * Builds the icon picker: a preview on top, a tab bar below it, and two grids of cells, symbols
 * and emoji, sharing one scroll area. Both grids are made once, in the constructor, and the tabs
 * merely switch between them. A click on a cell writes its value through the image binding, then
 * the binding is read again to update the preview and the mark on each cell. The binding therefore
 * holds the current icon, and the cells keep just a flag for painting.
 */
#include "UI/Channels/IconPickerView.h"

#include "UI/Channels/StockIcons.h"
#include "UI/Icons/ChannelIcon.h"
#include "UI/Icons/ChannelIconView.h"
#include "UI/Icons/EmojiFont.h"
#include "UI/Icons/SymbolSet.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvel {

namespace {

constexpr int kColumns = 6;

// The symbol to draw for a name: ours when the set has it, else the outline form of a
// filled variant, else none (the cell then shows the name's first letter).
QString drawableSymbol(const QString& name) {
  // An exact match wins, so a filled symbol that the set has is drawn as it is.
  if (SymbolSet::contains(name)) return name;
  QString base = name;
  // Suffixes come off one after another from the same string, with a lookup after each cut:
  // "mic.circle.fill" is tried as "mic.circle" and then as "mic".
  for (const auto* suffix : {".fill", ".circle.fill", ".circle"}) {
    if (base.endsWith(QLatin1String(suffix))) {
      base.chop(static_cast<int>(qstrlen(suffix)));
      if (SymbolSet::contains(base)) return base;
    }
  }
  return {};
}

}  // namespace

IconCell::IconCell(ImageRepresentable value, std::optional<RgbaColor> color, QWidget* parent)
    : QAbstractButton(parent), value_(std::move(value)), color_(color) {
  setFixedSize(36, 36);
  setCursor(Qt::PointingHandCursor);
  if (const auto* system = std::get_if<ImageRepresentable::System>(&value_.value)) {
    setAccessibleName(system->name);
    setToolTip(system->name);
  } else if (const auto* emoji = std::get_if<ImageRepresentable::Emoji>(&value_.value)) {
    setAccessibleName(emoji->text);
  }
}

void IconCell::setSelected(bool selected) {
  // A refresh calls this for each cell of both grids; leaving early here limits the repainting to
  // the cells whose mark changes.
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void IconCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF tile(0, 0, 36, 36);
  const QColor tint = ChannelIcon::tint(color_);
  if (selected_) {
    QColor background = tint;
    background.setAlphaF(0.25);
    painter.fillPath(ChannelIcon::iconShape(tile), background);
  }
  if (const auto* system = std::get_if<ImageRepresentable::System>(&value_.value)) {
    const QString symbol = drawableSymbol(system->name);
    const qreal dpr = devicePixelRatioF();
    // Centred in the tile: 9.5 + 17 + 9.5 = 36.
    const QRectF glyph(9.5, 9.5, 17, 17);
    if (!symbol.isEmpty()) {
      // The image is requested in device pixels so that it stays sharp on dense screens: at a
      // ratio of 2 it is 34 pixels wide, drawn into 17 logical units.
      const int pixels = static_cast<int>(17 * dpr);
      painter.drawImage(glyph, SymbolSet::image(symbol, tint, QSize(pixels, pixels)));
    } else {
      QFont font = this->font();
      font.setPixelSize(15);
      painter.setFont(font);
      painter.setPen(tint);
      painter.drawText(tile, Qt::AlignCenter, system->name.left(1).toUpper());
    }
  } else if (const auto* emoji = std::get_if<ImageRepresentable::Emoji>(&value_.value)) {
    painter.setFont(EmojiFont::font(font(), 22));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(tile, Qt::AlignCenter, emoji->text);
  }
}

// The inverse of tabTitle. The match is exact and case-sensitive, and other text gives nullopt,
// leaving the fallback to the caller.
std::optional<IconPickerView::IconTab> IconPickerView::tab(const QString& rawValue) {
  if (rawValue == QLatin1String("Icons")) return IconTab::icons;
  if (rawValue == QLatin1String("Emoji")) return IconTab::emoji;
  return std::nullopt;
}

IconPickerView::IconPickerView(Binding<ImageRepresentable> image, std::optional<RgbaColor> color, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), color_(color) {
  setObjectName(QStringLiteral("iconPicker"));
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);

  ChannelIconStyle style;
  style.size = 48;
  style.color = color_;
  style.image = image_.get();
  preview_ = new ChannelIconView(style);
  layout->addSpacing(12);
  layout->addWidget(preview_, 0, Qt::AlignHCenter);
  layout->addSpacing(12);

  tabs_ = new QTabBar;
  tabs_->setObjectName(QStringLiteral("iconTabs"));
  tabs_->addTab(tabTitle(IconTab::icons));
  tabs_->addTab(tabTitle(IconTab::emoji));
  tabs_->setExpanding(true);
  layout->addWidget(tabs_);

  grids_ = new QStackedWidget;
  symbolGrid_ = makeGrid(true, symbolCells_, 8);
  emojiGrid_ = makeGrid(false, emojiCells_, 6);
  // The order of the pages must match the order of the tabs, since setSelectedTab uses one index
  // for both.
  grids_->addWidget(symbolGrid_);
  grids_->addWidget(emojiGrid_);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidget(grids_);
  layout->addWidget(scroll_, 1);

  // Connected after the tabs and grids exist: adding the first tab already emits currentChanged,
  // and the handler uses grids_.
  connect(tabs_, &QTabBar::currentChanged, this,
          [this](int index) { setSelectedTab(index == 1 ? IconTab::emoji : IconTab::icons); });
  refresh();
}

// Fills one grid and appends its cells to `cells`, which refresh walks later. `row` is the next
// free grid row and is carried across the categories.
QWidget* IconPickerView::makeGrid(bool symbols, QList<IconCell*>& cells, int rowSpacing) {
  auto* grid = new QWidget;
  auto* layout = new QGridLayout(grid);
  layout->setVerticalSpacing(rowSpacing);
  int row = 0;
  auto addCategory = [&](const QString& name, const QList<ImageRepresentable>& values) {
    auto* header = new QLabel(name);
    header->setTextFormat(Qt::PlainText);
    header->setForegroundRole(QPalette::PlaceholderText);
    QFont font = header->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    header->setFont(font);
    header->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(header, row++, 0, 1, kColumns);
    for (int i = 0; i < values.size(); ++i) {
      auto* cell = new IconCell(values[i], color_);
      // The handler holds its own copy of the value, because the list it comes from ends with the
      // category.
      connect(cell, &QAbstractButton::clicked, this, [this, value = values[i]] { choose(value); });
      cells.append(cell);
      // Cells fill row by row: with six columns, i = 7 lands one row down in column 1.
      layout->addWidget(cell, row + i / kColumns, i % kColumns, Qt::AlignHCenter);
    }
    // Division rounded up, so a part-filled last row counts: 13 values take 3 rows, 12 take 2, and
    // an empty category takes none.
    row += static_cast<int>((values.size() + kColumns - 1) / kColumns);
  };
  if (symbols) {
    for (const auto& category : StockIcons::symbolCategories()) {
      QList<ImageRepresentable> values;
      for (const auto& name : category.symbols) values.append(ImageRepresentable::system(name));
      addCategory(category.name, values);
    }
  } else {
    for (const auto& category : StockIcons::emojiCategories()) {
      QList<ImageRepresentable> values;
      for (const auto& text : category.emojis) values.append(ImageRepresentable::emoji(text));
      addCategory(category.name, values);
    }
  }
  // The empty row after the last one takes the spare height, which keeps the shorter grid packed
  // at the top.
  layout->setRowStretch(row, 1);
  return grid;
}

void IconPickerView::setSelectedTab(IconTab tab) {
  tab_ = tab;
  const int index = tab == IconTab::icons ? 0 : 1;
  // Setting the tab bar's index emits currentChanged, which calls this method again; the
  // comparison ends that second call without another change.
  if (tabs_->currentIndex() != index) tabs_->setCurrentIndex(index);
  grids_->setCurrentIndex(index);
}

void IconPickerView::choose(const ImageRepresentable& value) {
  image_.set(value);
  refresh();
}

void IconPickerView::refresh() {
  const ImageRepresentable current = image_.get();
  ChannelIconStyle style = preview_->style();
  style.image = current;
  preview_->setStyle(style);
  // Marks go by value, so an icon listed in two categories is marked in both, and one found in
  // neither grid leaves no mark.
  for (auto* cell : symbolCells_) cell->setSelected(cell->value() == current);
  for (auto* cell : emojiCells_) cell->setSelected(cell->value() == current);
}

}  // namespace quorvel

#include "moc_IconPickerView.cpp"
