#pragma once

#include <QComboBox>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvel {

// The frame of an editor whose value is one of several kinds: a labelled kind picker and,
// below it, the slot the chosen kind's editor goes in. Nothing has margins, so the kind's
// editor lines up with the form around it.
struct KindPickerForm {
  QComboBox* picker;
  QVBoxLayout* editorSlot;

  // Lays both out on `owner`; `label` names the picker's row and is its accessible name.
  // The caller fills the picker.
  static KindPickerForm create(QWidget* owner, const QString& label);
};

}  // namespace quorvel
