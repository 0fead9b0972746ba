/*
 * Shows an item's name, colour and icon, and reports the user's edits without storing them. The
 * constructor builds the rows and ties their controls to signals; the owner writes the new value
 * and calls show() to bring the rows up to date. Until show() runs, the name is empty and no
 * swatch is set.
 */
#include "UI/Channels/ItemIdentityRows.h"

#include "UI/Channels/FormStyle.h"
#include "UI/Helpers/ColorText.h"
#include "UI/Icons/AppColors.h"
#include "UI/Icons/ChannelIconView.h"
#include "UI/Icons/SymbolSet.h"

#include <QColorDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPixmap>

namespace quorvel {

ItemIdentityRows::ItemIdentityRows(const QString& namePlaceholder, QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  name_ = new QLineEdit;
  name_->setObjectName(QStringLiteral("nameField"));
  name_->setPlaceholderText(namePlaceholder);
  form->addRow(QStringLiteral("Name"), name_);
  color_ = new QToolButton;
  color_->setObjectName(QStringLiteral("colorButton"));
  color_->setAccessibleName(QStringLiteral("Color"));
  form->addRow(QStringLiteral("Color"), color_);

  icon_ = new QPushButton;
  icon_->setObjectName(QStringLiteral("iconButton"));
  icon_->setFlat(true);
  icon_->setAccessibleName(QStringLiteral("Icon"));
  auto* iconRow = new QHBoxLayout(icon_);
  iconRow->setContentsMargins(0, 0, 0, 0);
  iconRow->addWidget(FormStyle::plainLabel(QStringLiteral("Icon")));
  iconRow->addStretch(1);
  ChannelIconStyle style;
  style.size = 28;
  iconView_ = new ChannelIconView(style);
  // The icon view and the chevron lie on top of the button, so they let the mouse through;
  // otherwise clicking them would not press it.
  iconView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  iconRow->addWidget(iconView_);
  auto* chevron = new QLabel;
  chevron->setText(QStringLiteral("\u203A"));
  chevron->setForegroundRole(QPalette::PlaceholderText);
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  iconRow->addWidget(chevron);
  icon_->setMinimumHeight(34);
  form->addRow(icon_);

  // textEdited() fires for typing only, so a name set by show() is not reported back as an edit.
  connect(name_, &QLineEdit::textEdited, this, &ItemIdentityRows::nameEdited);
  connect(icon_, &QPushButton::clicked, this, &ItemIdentityRows::iconRequested);
  connect(color_, &QToolButton::clicked, this, [this] {
    auto* dialog = new QColorDialog(shownColor_, this);
    dialog->setOption(QColorDialog::ShowAlphaChannel);
    // open() returns at once, so the dialog has to delete itself when it closes. Cancelling emits
    // no colorSelected(), and the item keeps its colour.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this,
            [this](const QColor& color) { emit colorPicked(rgbaComponents(color)); });
    dialog->open();
  });
}

void ItemIdentityRows::show(const QString& name, const std::optional<RgbaColor>& color,
                            const ImageRepresentable& image) {
  FormStyle::setText(name_, name);
  // The swatch and the dialog need a real colour and fall back to the accent, while the icon view
  // below receives the optional itself and can still tell that none is set.
  shownColor_ = color ? color->toQColor() : AppColors::accent();
  QPixmap swatch(28, 16);
  swatch.fill(shownColor_);
  color_->setIcon(QIcon(swatch));
  // Starts from the current style so that the size of 28 set in the constructor survives.
  ChannelIconStyle style = iconView_->style();
  style.color = color;
  style.image = image;
  iconView_->setStyle(style);
}

}  // namespace quorvel

#include "moc_ItemIdentityRows.cpp"
