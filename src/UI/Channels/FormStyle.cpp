/*
 * Builds the widgets that the channel and group forms have in common and brings them up to date
 * from the model. Builders such as caption() and section() return a widget without a parent, which
 * the caller must put into a layout so that it gets an owner. The setters for fields, switches and
 * combo boxes compare first and block signals while they write, so a form can refresh itself from
 * a change handler without setting off that handler again. Error and status lines start hidden and
 * appear with their first text.
 */
#include "UI/Channels/FormStyle.h"

#include "UI/Helpers/StatusColors.h"

#include "UI/Helpers/ButtonBoxTabOrder.h"
#include "UI/Helpers/ComboBoxFitting.h"
#include "UI/Helpers/ElidedLabel.h"
#include "UI/Helpers/PrimaryButton.h"
#include "UI/Helpers/SensitiveTextField.h"
#include "UI/Icons/SymbolSet.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorvel {

QLabel* FormStyle::plainLabel(const QString& text) {
  auto* label = new QLabel(text);
  // QLabel's default guesses the format, so a name with tags in it would be rendered.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* FormStyle::labelFor(const QString& text, QWidget* field) {
  auto* label = plainLabel(text);
  label->setBuddy(field);
  return label;
}

void FormStyle::addLabelledRow(QFormLayout* form, const QString& text, QWidget* field) {
  form->addRow(labelFor(text, field), field);
}

void FormStyle::addHiddenLabel(QWidget* parent, const QString& text, QWidget* field) {
  auto* label = labelFor(text, field);
  // No layout takes this label, so the parent has to own it. The buddy link works while the label
  // is hidden.
  label->setParent(parent);
  label->hide();
}

QLabel* FormStyle::caption(const QString& text) {
  auto* label = plainLabel(text);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  label->setForegroundRole(QPalette::PlaceholderText);
  QFont font = label->font();
  // Relative to the label's own font: 10 points become 8.5.
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  label->setObjectName(QStringLiteral("caption"));
  return label;
}

QLabel* FormStyle::errorLabel() {
  auto* label = plainLabel();
  label->setWordWrap(true);
  // Directly under the field it explains, however tall its row becomes.
  label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  // The height may shrink but not grow beyond the hint, so spare room in the form does not open a
  // gap around the message.
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  StatusColors::apply(label, Tone::error);
  label->hide();
  return label;
}

void FormStyle::showError(QLabel* label, const QString& text) {
  label->setText(text);
  label->show();
}

ElidedLabel* FormStyle::statusLine() {
  auto* label = new ElidedLabel;
  label->setSelectable(true);
  label->hide();
  return label;
}

void FormStyle::showStatus(ElidedLabel* label, const QString& text, Tone tone) {
  StatusColors::apply(label, tone);
  label->setFullText(text);
  label->show();
}

QGroupBox* FormStyle::section(const QString& title) {
  auto* box = new QGroupBox(title);
  return box;
}

void FormStyle::setText(QLineEdit* edit, const QString& text) {
  // QLineEdit::setText moves the cursor to the end. A form that refreshes after each keystroke
  // arrives here with the text just typed, and leaving early keeps the cursor where the user has
  // it.
  if (edit->text() == text) return;
  const QSignalBlocker blocker(edit);
  edit->setText(text);
}

void FormStyle::setChecked(QAbstractButton* button, bool checked) {
  if (button->isChecked() == checked) return;
  // Without the blocker, toggled would run the form's handler and write the value just read back
  // to the model.
  const QSignalBlocker blocker(button);
  button->setChecked(checked);
}

void FormStyle::setText(SensitiveTextField* field, const QString& text) {
  if (field->text() == text) return;
  const QSignalBlocker blocker(field);
  field->setText(text);
}

// Compares the count and, entry by entry, the text and the italics. If these match, only the
// current index is set, so a refresh with the same entries does not rebuild the list. An index of
// -1 leaves nothing selected.
void FormStyle::setEntries(QComboBox* combo, const QList<Entry>& entries, int current) {
  // Covers the rebuild as well as the last line: clearing the box and adding its first entry both
  // change the current index and would otherwise be reported as a choice by the user.
  const QSignalBlocker blocker(combo);
  bool same = combo->count() == entries.size();
  for (int i = 0; same && i < entries.size(); ++i) {
    same = ComboBoxFitting::wholeText(combo, i) == entries[i].text &&
           combo->itemData(i, Qt::FontRole).value<QFont>().italic() == entries[i].italic;
  }
  if (!same) {
    combo->clear();
    for (int i = 0; i < entries.size(); ++i) {
      const auto& entry = entries[i];
      if (!entry.symbol.isEmpty()) {
        // Drawn in the palette of the moment: the symbols follow a change of appearance.
        ComboBoxFitting::addName(combo, entry.text, {}, SymbolSet::paletteIcon(entry.symbol, QPalette::ButtonText));
      } else {
        ComboBoxFitting::addName(combo, entry.text);
      }
      QFont font = combo->font();
      font.setItalic(entry.italic);
      // The font is stored with each item because the comparison above reads the italics back from
      // it.
      combo->setItemData(i, font, Qt::FontRole);
    }
  }
  combo->setCurrentIndex(current);
}

QWidget* FormStyle::markedPasswordRow(SensitiveTextField* field, QLabel* mark) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field, 1, Qt::AlignVCenter);
  // Keeps its size while it has no picture, so the field beside it does not change width when a
  // mark appears or goes.
  mark->setFixedSize(16, 16);
  layout->addWidget(mark, 0, Qt::AlignVCenter);
  return row;
}

// Three states: no value clears the picture, the accessible name and the property, while true and
// false set all three. The mark thus never keeps part of an earlier state.
void FormStyle::setValidityMark(QLabel* mark, std::optional<bool> valid) {
  if (!valid) {
    mark->clear();
    mark->setAccessibleName({});
    // An invalid QVariant removes a dynamic property, so "valid" is absent rather than false.
    mark->setProperty("valid", QVariant());
    return;
  }
  const QString name = *valid ? QStringLiteral("checkmark.circle") : QStringLiteral("xmark.circle");
  const QColor color = StatusColors::color(*valid ? Tone::success : Tone::error, mark->palette());
  mark->setPixmap(SymbolSet::icon(name, color, 16).pixmap(16, 16));
  mark->setAccessibleName(*valid ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"));
  mark->setProperty("valid", *valid);
}

// Examples: "de" gives "German" and "de_DE" gives "German (Germany)". An empty identifier comes
// back empty.
QString FormStyle::localeDisplayName(const QString& identifier) {
  if (identifier.isEmpty()) return identifier;
  const QLocale locale(identifier);
  // QLocale falls back to the C locale for a name it cannot read; the identifier tells the user
  // more than "C" would.
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return identifier;
  QString name = QLocale::languageToString(locale.language());
  // QLocale fills in a likely region for a bare language, so "de" alone also reports Germany. Only
  // the identifier shows whether a region was really given.
  const bool hasRegion = identifier.contains(QLatin1Char('_')) || identifier.contains(QLatin1Char('-'));
  if (hasRegion && locale.territory() != QLocale::AnyTerritory) {
    name += QStringLiteral(" (") + QLocale::territoryToString(locale.territory()) + QStringLiteral(")");
  }
  return name;
}

QGroupBox* FormStyle::sharingSection(const QString& caption, const QString& passwordLabel,
                                     const QString& passwordObjectName, const QString& passwordCaption,
                                     QCheckBox*& share, QWidget*& passwordRow, SensitiveTextField*& password) {
  auto* box = section(QStringLiteral("Network Sharing"));
  box->setObjectName(QStringLiteral("sharingSection"));
  auto* layout = new QVBoxLayout(box);
  share = new QCheckBox(QStringLiteral("Share on Network"));
  share->setObjectName(QStringLiteral("shareSwitch"));
  layout->addWidget(share);
  // Qualified because the parameter named caption hides the function of that name.
  layout->addWidget(FormStyle::caption(caption));
  // The row is not hidden here; the form that owns the section shows or hides it along with the
  // switch.
  passwordRow = optionalPasswordRow(passwordLabel, passwordObjectName, passwordCaption, password);
  layout->addWidget(passwordRow);
  return box;
}

QLabel* FormStyle::sheetTitle(QDialog* sheet, const QString& title) {
  sheet->setWindowTitle(title);
  auto* label = plainLabel(title);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QGroupBox* FormStyle::nameSection(const QString& label, const QString& objectName, QLineEdit*& field) {
  auto* box = section();
  auto* form = new QFormLayout(box);
  field = new QLineEdit;
  field->setObjectName(objectName);
  field->setPlaceholderText(label);
  // Given a string, addRow makes the label itself and sets the field as its buddy.
  form->addRow(label, field);
  return box;
}

void FormStyle::addSheetButtons(QDialog* sheet, QBoxLayout* layout, QPushButton*& cancel, QPushButton*& add) {
  auto* buttons = new QDialogButtonBox;
  cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  add = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
  layout->addWidget(buttons);
  makePrimaryButton(add);
  // Only Cancel is wired here. The button box is not connected to the dialog's accept, so Add does
  // not close the sheet until the caller connects it.
  QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
  tabInShownOrder(buttons);
}

// Field and caption share one widget, so hiding the returned row hides both.
QWidget* FormStyle::optionalPasswordRow(const QString& label, const QString& objectName, const QString& caption,
                                        SensitiveTextField*& field) {
  auto* row = new QWidget;
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  field = new SensitiveTextField(label, {}, QStringLiteral("Optional"));
  field->setObjectName(objectName);
  field->setTextHidden(true);
  layout->addWidget(field);
  layout->addWidget(FormStyle::caption(caption));
  return row;
}

}  // namespace quorvel
