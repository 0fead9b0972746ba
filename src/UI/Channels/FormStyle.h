#pragma once

#include "UI/Helpers/StatusColors.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

class ElidedLabel;
class SensitiveTextField;

// The small pieces the channel and group forms share: plain-text labels, captions, error
// lines, sections and quiet updates of controls from the model.
struct FormStyle {
  // A label that never reads its text as markup.
  static QLabel* plainLabel(const QString& text = {});
  // A row whose label names its field: a screen reader says the label for the field (a combo
  // box on Linux names itself by its value, so only the label says what it is).
  static QLabel* labelFor(const QString& text, QWidget* field);
  static void addLabelledRow(QFormLayout* form, const QString& text, QWidget* field);
  // The same name for a field whose row has no room to show it: a hidden label, a child of
  // `parent` as the field is.
  static void addHiddenLabel(QWidget* parent, const QString& text, QWidget* field);
  // The explanatory text under a switch or field: caption size, secondary colour, wrapping.
  static QLabel* caption(const QString& text);
  // A red message line, hidden until showError().
  static QLabel* errorLabel();
  static void showError(QLabel* label, const QString& text);
  // A one-line status, such as why a list is empty: cut with "…" when longer than its row, the
  // whole text then in its tooltip; hidden until showStatus().
  static ElidedLabel* statusLine();
  static void showStatus(ElidedLabel* label, const QString& text, Tone tone);
  // A section of a grouped form; an empty title gives a section without header.
  static QGroupBox* section(const QString& title = {});

  // Updates a control without signalling and without moving the cursor when nothing changed.
  static void setText(QLineEdit* edit, const QString& text);
  static void setChecked(QAbstractButton* button, bool checked);
  static void setText(SensitiveTextField* field, const QString& text);

  // A combo box's entries; rebuilt only when they differ from what it shows.
  struct Entry {
    QString text;
    QString symbol;       // our symbol name, or empty
    bool italic = false;
  };
  static void setEntries(QComboBox* combo, const QList<Entry>& entries, int current);

  // A hidden optional password field with its caption under it, as one row; `field` is set to
  // the field.
  static QWidget* optionalPasswordRow(const QString& label, const QString& objectName, const QString& caption,
                                      SensitiveTextField*& field);

  // A new-item sheet's parts. The title: the sheet's window title, and the same words in bold.
  static QLabel* sheetTitle(QDialog* sheet, const QString& title);
  // The name section: one field labelled `label`, the label also its placeholder; `field` is
  // set to the field.
  static QGroupBox* nameSection(const QString& label, const QString& objectName, QLineEdit*& field);
  // "Cancel" (rejects the sheet) and "Add" (its action is the sheet's own), added to the
  // sheet's layout; Add is made the primary button once it is in the sheet.
  static void addSheetButtons(QDialog* sheet, QBoxLayout* layout, QPushButton*& cancel, QPushButton*& add);

  // The "Network Sharing" section of an item's form: the "Share on Network" switch with its
  // caption, then the optional password row; the out-parameters are set to the switch, the row
  // and its field.
  static QGroupBox* sharingSection(const QString& caption, const QString& passwordLabel,
                                   const QString& passwordObjectName, const QString& passwordCaption,
                                   QCheckBox*& share, QWidget*& passwordRow, SensitiveTextField*& password);

  // The validity mark of a password field: nothing, a green check or a red cross.
  static void setValidityMark(QLabel* mark, std::optional<bool> valid);
  // A password field with its validity mark at its right, as one row.
  static QWidget* markedPasswordRow(SensitiveTextField* field, QLabel* mark);

  // A locale's name for the user: its language (and region) in words, else the identifier.
  static QString localeDisplayName(const QString& identifier);
};

}  // namespace quorvel
