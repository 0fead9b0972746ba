/*
 * An application-wide event filter picks combo boxes out of the polish and resize events and keeps
 * their tooltips in step with what they can show. At polish, a combo still on Qt's default size
 * policy gets the short minimum and a connection to its text changes; one with another policy
 * keeps it. Names cut when added keep their whole form in the entry's tooltip role, where the
 * combo's own tooltip finds it again.
 */
#include "UI/Helpers/ComboBoxFitting.h"

#include "UI/Helpers/ApplicationEventFilter.h"
#include "UI/Helpers/ShownName.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace quorvel {
namespace {

// Marks a tooltip this filter set, so that one a view set itself is never replaced.
const char* const kOwnToolTip = "quorvelFittedToolTip";

// Compares the current text, plus the icon and a 4 pixel gap, with the edit field the style leaves
// beside the arrow.
bool fits(QComboBox* combo) {
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
  const bool icon = !combo->itemIcon(combo->currentIndex()).isNull();
  const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText()) + (icon ? combo->iconSize().width() + 4 : 0);
  return needed <= field.width();
}

}  // namespace

ComboBoxFitting::ComboBoxFitting(QObject* parent) : QObject(parent) {}

void ComboBoxFitting::install() {
  installApplicationEventFilter<ComboBoxFitting>([](QObject* application) { return new ComboBoxFitting(application); });
}

void ComboBoxFitting::askForWholeChoice(QComboBox* combo) {
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  QStyleOptionComboBox option;
  option.initFrom(combo);
  const QFontMetrics metrics = combo->fontMetrics();
  const QSize text(metrics.horizontalAdvance(QLatin1Char('x')) * kMinimumCharacters + combo->iconSize().width() + 4,
                   metrics.height());
  // An explicit minimum overrides the minimum size hint, which under AdjustToContents would hold
  // the page open to the widest entry.
  combo->setMinimumWidth(combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, combo).width());
}

void ComboBoxFitting::updateToolTip(QComboBox* combo) {
  const bool own = combo->property(kOwnToolTip).toBool();
  if (!combo->toolTip().isEmpty() && !own) return;
  const QString whole = wholeText(combo, combo->currentIndex());
  // A name cut by addName may fit the field and still not be whole, so the text is compared as
  // well as measured.
  const bool cut = !combo->isEditable() && (!fits(combo) || whole != combo->currentText());
  combo->setToolTip(cut ? whole : QString());
  // Ownership ends when the tooltip is cleared, so a view may set its own afterwards and keep it.
  combo->setProperty(kOwnToolTip, cut);
}

void ComboBoxFitting::addName(QComboBox* combo, const QString& name, const QVariant& data, const QIcon& icon) {
  const QString shown = ShownName::elided(name, combo->fontMetrics(), kNameWidth);
  combo->addItem(icon, shown, data);
  if (shown != name) combo->setItemData(combo->count() - 1, name, Qt::ToolTipRole);
}

QString ComboBoxFitting::wholeText(const QComboBox* combo, int index) {
  const QString whole = combo->itemData(index, Qt::ToolTipRole).toString();
  return whole.isEmpty() ? combo->itemText(index) : whole;
}

bool ComboBoxFitting::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::Polish && type != QEvent::Resize) return false;
  auto* combo = qobject_cast<QComboBox*>(watched);
  if (!combo) return false;
  // Changing the policy here also makes this branch run once per combo: a later polish finds
  // another policy and does not connect again.
  if (type == QEvent::Polish && combo->sizeAdjustPolicy() == QComboBox::AdjustToContentsOnFirstShow) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(kMinimumCharacters);
    connect(combo, &QComboBox::currentTextChanged, this, [combo] { updateToolTip(combo); });
  }
  updateToolTip(combo);
  // The event is only observed; the combo must still receive it.
  return false;
}

}  // namespace quorvel

#include "moc_ComboBoxFitting.cpp"
