/*
 * Fills the persona menu and ties it to the language mode in the data controller. A choice is
 * written to the controller, whose change signal brings refresh back to select the stored mode.
 * Each item carries the raw value of its mode, so the order of the menu has no meaning for
 * storage.
 */
#include "UI/Settings/PersonaSection.h"

#include "Data/DataController.h"
#include "Transcript/LanguageModeStyle.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Settings/HelpText.h"
#include "UI/Settings/SettingsControls.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

PersonaSection::PersonaSection(DataController& dataController, const LanguageModelAvailability& model, QWidget* parent)
    : QGroupBox(tr("Sandbox"), parent), data_(dataController) {
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  persona_ = new QComboBox;
  row->addWidget(FormStyle::labelFor(tr("Persona"), persona_));
  row->addWidget(persona_, 1);
  layout->addLayout(row);

  // "Off" is added before the sorted personas, so it stays first whatever its translated name.
  persona_->addItem(LanguageModeStyle::name(LanguageMode::off), rawValue(LanguageMode::off));
  std::vector<LanguageMode> personas;
  for (const auto mode : kAllLanguageModes) {
    if (mode != LanguageMode::off) personas.push_back(mode);
  }
  std::sort(personas.begin(), personas.end(),
            [](LanguageMode a, LanguageMode b) { return LanguageModeStyle::name(a) < LanguageModeStyle::name(b); });
  auto* items = qobject_cast<QStandardItemModel*>(persona_->model());
  for (const auto mode : personas) {
    persona_->addItem(LanguageModeStyle::name(mode), rawValue(mode));
    // The item just added is the last one, at count() - 1. "Off" is never disabled, so rewriting
    // can be turned off even without a model.
    if (!model.isAvailable && items) items->item(persona_->count() - 1)->setEnabled(false);
  }

  layout->addWidget(HelpText::label(
      tr("Rewrites finalized transcript entries in the selected persona using an on-device language model.")));
  unavailable_ = HelpText::label(QStringLiteral("\u26A0 ") + model.unavailableReason);
  unavailable_->setVisible(!model.isAvailable);
  layout->addWidget(unavailable_);

  // activated comes only from the user's choice, not from setCurrentIndex.
  connect(persona_, &QComboBox::activated, this, [this](int index) {
    if (const auto mode = languageModeFromRawValue(persona_->itemData(index).toInt())) data_.setLanguageMode(*mode);
  });
  connect(&data_, &DataController::languageModeChanged, this, &PersonaSection::refresh);
  refresh();
}

void PersonaSection::refresh() {
  const QSignalBlocker blocker(persona_);
  // A mode missing from the menu gives index -1, which leaves nothing selected.
  persona_->setCurrentIndex(persona_->findData(rawValue(data_.languageMode())));
}

}  // namespace quorvel

#include "moc_PersonaSection.cpp"
