#pragma once

#include "DocumentSchema/RgbaColor.h"
#include "Model/ImageRepresentable.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class ChannelIconView;

// The first rows of the channel and group forms: name, colour (the accent colour while the
// item has none; picking stores one) and the icon row that opens the icon picker.
class ItemIdentityRows : public QWidget {
  Q_OBJECT

 public:
  ItemIdentityRows(const QString& namePlaceholder, QWidget* parent = nullptr);

  void show(const QString& name, const std::optional<RgbaColor>& color, const ImageRepresentable& image);

  QLineEdit* nameField() const { return name_; }
  QToolButton* colorButton() const { return color_; }
  QPushButton* iconButton() const { return icon_; }
  ChannelIconView* iconView() const { return iconView_; }
  // The colour the picker shows.
  QColor shownColor() const { return shownColor_; }

 signals:
  void nameEdited(const QString& name);
  void colorPicked(const RgbaColor& color);
  void iconRequested();

 private:
  QLineEdit* name_;
  QToolButton* color_;
  QPushButton* icon_;
  ChannelIconView* iconView_;
  QColor shownColor_;
};

}  // namespace quorvel
