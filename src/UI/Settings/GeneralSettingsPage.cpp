/*
 * Builds the General page and ties its controls to three sources: the data controller, the
 * appearance manager and the preference store. A choice made by the user is written to its source,
 * and change signals from all three lead to refresh(), which reads the values back into the
 * controls. The sections below the first one are separate widgets that receive the data controller
 * or the synthesizer directly, so refresh() does not touch them.
 */
#include "UI/Settings/GeneralSettingsPage.h"

#include "UI/Channels/FormStyle.h"
#include "UI/Helpers/ElidedLabel.h"

#include "Data/DataController.h"
#include "Diagnostics/BundleInfo.h"
#include "Platform/LanguageModel/UnavailableLanguageModel.h"
#include "UI/Helpers/AppearanceManager.h"
#include "UI/Settings/AutoClearSection.h"
#include "UI/Settings/PersonaSection.h"
#include "UI/Settings/SpeechLanguageSection.h"
#include "UI/Settings/SpeechSynthesisView.h"
#include "Transcript/SpeechSynthesizer.h"
#include "UI/Helpers/FeatureFlagVisibility.h"
#include "UI/Settings/TranslationSection.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsViewModel.h"
#include "UI/Shell/PreferenceStore.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>

namespace quorvel {

namespace {

constexpr int kFirstFamilyRow = 2;  // "Default", the divider, then the families

}  // namespace

// The controller, view model, appearance manager and preference store are held by reference and
// must outlive the page. refresh() runs last because it writes to the controls made here.
GeneralSettingsPage::GeneralSettingsPage(DataController& dataController, SettingsViewModel& viewModel,
                                         AppearanceManager& appearance, PreferenceStore& preferences,
                                         SettingsServices services, QWidget* parent)
    : QWidget(parent),
      data_(dataController),
      viewModel_(viewModel),
      appearanceManager_(appearance),
      preferences_(preferences) {
  // Comes before the first use of the services, since the font list and the system checks below
  // call into them.
  services = services.withDefaults();
  auto* layout = new QVBoxLayout(this);

  auto* first = SettingsControls::section();
  configurationRow_ = new QPushButton;
  configurationRow_->setFlat(true);
  configurationRow_->setAccessibleName(tr("Configuration"));
  auto* rowLayout = new QHBoxLayout(configurationRow_);
  rowLayout->setContentsMargins(4, 2, 4, 2);
  rowLayout->addWidget(SettingsControls::plainLabel(tr("Configuration")));
  rowLayout->addStretch();
  // A long name is cut with "…" rather than widening the page.
  configurationName_ = new ElidedLabel;
  SettingsControls::makeSecondary(configurationName_);
  rowLayout->addWidget(configurationName_);
  auto* chevron = SettingsControls::plainLabel(QStringLiteral("\u203A"));
  SettingsControls::makeSecondary(chevron);
  rowLayout->addWidget(chevron);
  // A push button takes its size hint from its own text and icon, not from a layout placed inside
  // it, so room for the labels is set by hand.
  configurationRow_->setMinimumHeight(configurationRow_->sizeHint().height() + 8);
  first->layout()->addWidget(configurationRow_);

  auto* form = new QFormLayout;
  appearance_ = new QComboBox;
  // Stores the raw value with each entry, so choosing and refreshing go by value and not by
  // position.
  for (const auto value : kAllAppearances) appearance_->addItem(description(value), rawValue(value));
  FormStyle::addLabelledRow(form, tr("Appearance"), appearance_);

  font_ = new QComboBox;
  font_->addItem(tr("Default"));
  // The divider takes up index 1 and pushes the families to kFirstFamilyRow.
  font_->insertSeparator(1);
  // The family is both the shown text and the item data; fontChosen() and refresh() use the data.
  for (const auto& family : services.fontFamilies()) font_->addItem(family, family);
  FormStyle::addLabelledRow(form, tr("Font"), font_);

  timestamps_ = new QCheckBox(tr("Show Timestamps"));
  form->addRow(timestamps_);
  // The cast relies on section() giving its widget a QVBoxLayout.
  static_cast<QVBoxLayout*>(first->layout())->addLayout(form);
  layout->addWidget(first);

  sections_ = new QVBoxLayout;
  sections_->addWidget(new AutoClearSection(data_));
  sections_->addWidget(new SpeechLanguageSection(data_, services));
  sections_->addWidget(new TranslationSection(data_, services.system.isTranslationAvailable()));
  // The synthesizer is optional; without one the page has no speech section.
  if (services.synthesizer) {
    // Offered only while the remote flag allows spoken output.
    auto* synthesis = new SpeechSynthesisView(*services.synthesizer, services.synthesizer->engine().voices());
    sections_->addWidget(synthesis);
    featureFlag(synthesis, Features::Flag::speechSynthesis);
  }
  layout->addLayout(sections_);
  // The persona section comes after the sections other modules add.
  persona_ = new PersonaSection(data_, services.system.isOnDeviceLanguageModelAvailable()
                                          ? LanguageModelAvailability::available()
                                          : LanguageModelAvailability::unavailable(UnavailableLanguageModel::reason()));
  layout->addWidget(persona_);

  version_ = SettingsControls::plainLabel(versionText());
  version_->setAlignment(Qt::AlignCenter);
  version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont small = version_->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  version_->setFont(small);
  SettingsControls::makeSecondary(version_);
  layout->addWidget(version_);
  layout->addStretch();

  connect(configurationRow_, &QPushButton::clicked, this,
          [this] { viewModel_.setCurrentPage(SettingsPage::configurationPage()); });
  // activated reports choices by the user and not index changes made in code, so refresh() cannot
  // trigger a write from either menu.
  connect(appearance_, &QComboBox::activated, this, [this](int index) {
    if (const auto value = appearanceFromRawValue(appearance_->itemData(index).toInt())) {
      appearanceManager_.setAppearance(*value);
    }
  });
  connect(font_, &QComboBox::activated, this, &GeneralSettingsPage::fontChosen);
  connect(timestamps_, &QCheckBox::toggled, this,
          [this](bool on) { preferences_.setBool(kShowTimestampsKey, on); });
  connect(&data_, &DataController::configurationChanged, this, &GeneralSettingsPage::refresh);
  connect(&appearanceManager_, &AppearanceManager::appearanceChanged, this, &GeneralSettingsPage::refresh);
  connect(&preferences_, &PreferenceStore::valueChanged, this, &GeneralSettingsPage::refresh);
  refresh();
}

// Sections are appended in call order, after the built-in ones and above the persona section,
// which sits in the outer layout.
void GeneralSettingsPage::addSection(QWidget* section) { sections_->addWidget(section); }

// Version 2.1 with build 340 gives "Quorvel 2.1 (340)".
QString GeneralSettingsPage::versionText() {
  const BundleInfo info = BundleInfo::main();
  return QStringLiteral("Quorvel ") + info.appVersion() + QStringLiteral(" (") + info.appBuildNumber() +
         QStringLiteral(")");
}

// "Default" is stored as no value at all, which refresh() maps back to row 0. Index 1, the
// divider, meets neither condition and writes nothing; index 3 stores the second family.
void GeneralSettingsPage::fontChosen(int index) {
  if (index == 0) {
    preferences_.setString(kTranscriptFontKey, std::nullopt);
  } else if (index >= kFirstFamilyRow) {
    preferences_.setString(kTranscriptFontKey, font_->itemData(index).toString());
  }
}

// Copies the current values into the controls. Both blockers last until the end of the method, so
// setting the menus sends out no index signals.
void GeneralSettingsPage::refresh() {
  configurationName_->setFullText(data_.configuration().name());

  const QSignalBlocker appearanceBlocker(appearance_);
  // findData() gives -1 for a value without an entry, which leaves the menu with no choice.
  appearance_->setCurrentIndex(appearance_->findData(rawValue(appearanceManager_.appearance())));

  const QSignalBlocker fontBlocker(font_);
  const auto family = preferences_.stringValue(kTranscriptFontKey);
  int fontRow = 0;
  if (family) {
    // A family that is no longer installed matches no row.
    fontRow = -1;
    for (int i = kFirstFamilyRow; i < font_->count(); ++i) {
      // Compares the item data from the first family on, so a stored name equal to the "Default"
      // label cannot pick row 0.
      if (font_->itemData(i).toString() == *family) fontRow = i;
    }
  }
  // At -1 the menu shows no choice, and the stored family stays as it is.
  font_->setCurrentIndex(fontRow);

  SettingsControls::setChecked(timestamps_, preferences_.boolValue(kShowTimestampsKey, true));
}

}  // namespace quorvel

#include "moc_GeneralSettingsPage.cpp"
