#pragma once

#include "DocumentSchema/RgbaColor.h"
#include "Model/ImageRepresentable.h"
#include "UI/Helpers/Binding.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QList>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QWidget>

#include <optional>

namespace quorvel {

class ChannelIconView;

// One choice of the icon picker: a symbol or an emoji in a 36-point cell, tinted behind when
// it is the current icon.
class IconCell : public QAbstractButton {
  Q_OBJECT

 public:
  IconCell(ImageRepresentable value, std::optional<RgbaColor> color, QWidget* parent = nullptr);
  const ImageRepresentable& value() const { return value_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  QSize sizeHint() const override { return {36, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ImageRepresentable value_;
  std::optional<RgbaColor> color_;
  bool selected_ = false;
};

// Chooses the icon of a channel or group from the built-in symbols and emoji. Every choice is
// written at once; the picker stays until its host leaves it.
class IconPickerView : public QWidget {
  Q_OBJECT

 public:
  enum class IconTab { icons, emoji };
  static QString tabTitle(IconTab tab) { return tab == IconTab::icons ? QStringLiteral("Icons") : QStringLiteral("Emoji"); }
  static std::optional<IconTab> tab(const QString& rawValue);

  IconPickerView(Binding<ImageRepresentable> image, std::optional<RgbaColor> color, QWidget* parent = nullptr);

  IconTab selectedTab() const { return tab_; }
  void setSelectedTab(IconTab tab);
  // Re-reads the icon (preview and marks).
  void refresh();

  QTabBar* tabBar() const { return tabs_; }
  ChannelIconView* preview() const { return preview_; }
  const QList<IconCell*>& symbolCells() const { return symbolCells_; }
  const QList<IconCell*>& emojiCells() const { return emojiCells_; }
  QWidget* symbolGrid() const { return symbolGrid_; }
  QWidget* emojiGrid() const { return emojiGrid_; }

 private:
  QWidget* makeGrid(bool symbols, QList<IconCell*>& cells, int rowSpacing);
  void choose(const ImageRepresentable& value);

  Binding<ImageRepresentable> image_;
  std::optional<RgbaColor> color_;
  IconTab tab_ = IconTab::icons;
  ChannelIconView* preview_;
  QTabBar* tabs_;
  QScrollArea* scroll_;
  QStackedWidget* grids_;
  QWidget* symbolGrid_;
  QWidget* emojiGrid_;
  QList<IconCell*> symbolCells_;
  QList<IconCell*> emojiCells_;
};

}  // namespace quorvel
