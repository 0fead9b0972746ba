/*
 * Puts a labelled combo box above an empty vertical slot on the owner and returns both for the
 * caller to fill.
 */
#include "UI/Automations/Messages/KindPickerForm.h"

#include "UI/Channels/FormStyle.h"

#include <QFormLayout>

namespace quorvel {

// `owner` must not have a layout yet, as Qt refuses to install a second one.
KindPickerForm KindPickerForm::create(QWidget* owner, const QString& label) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  auto* picker = new QComboBox;
  picker->setAccessibleName(label);
  FormStyle::addLabelledRow(form, label, picker);
  layout->addLayout(form);
  auto* editorSlot = new QVBoxLayout;
  editorSlot->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(editorSlot);
  return {picker, editorSlot};
}

}  // namespace quorvel
