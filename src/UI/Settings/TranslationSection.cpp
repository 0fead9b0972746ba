/*
 * Lets the user switch translation on and pick its target language, with the data controller
 * holding both values. User actions write to the controller, and any of four controller signals
 * runs refresh, which rebuilds the menu from scratch. The rows_ list runs parallel to the menu and
 * gives the language behind each index, so the two must always be filled together. refresh also
 * compares the language with the one last seen and clears existing translations when it differs.
 */
#include "UI/Settings/TranslationSection.h"

#include "Data/DataController.h"
#include "Data/LocaleOrdering.h"
#include "Transcript/TranslationBatchDriver.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Settings/SettingsControls.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

QString TranslationSection::displayName(const LanguageIdentifier& language) {
  const QString tag = languageTag(language);
  QString localeName = tag;
  // The display name is looked up by locale name, which uses underscores: "pt-BR" is asked for as
  // "pt_BR". If the lookup finds nothing, the original hyphenated tag is shown.
  localeName.replace(QLatin1Char('-'), QLatin1Char('_'));
  const QString name = FormStyle::localeDisplayName(localeName);
  return name.isEmpty() ? tag : name;
}

TranslationSection::TranslationSection(DataController& dataController, bool isTranslationAvailable, QWidget* parent)
    : QGroupBox(parent), data_(dataController) {
  auto* layout = new QVBoxLayout(this);
  enable_ = new QCheckBox(tr("Enable Translation"));
  layout->addWidget(enable_);
  languageRow_ = new QWidget;
  auto* row = new QHBoxLayout(languageRow_);
  row->setContentsMargins(0, 0, 0, 0);
  language_ = new QComboBox;
  row->addWidget(FormStyle::labelFor(tr("Language"), language_));
  loading_ = SettingsControls::plainLabel(tr("Languages Loading…"));
  SettingsControls::makeSecondary(loading_);
  row->addWidget(loading_);
  row->addWidget(language_, 1);
  layout->addWidget(languageRow_);

  // Leaves before anything is connected or filled, so refresh never runs here and the stored
  // translation settings stay untouched while the box shows off.
  if (!isTranslationAvailable) {
    setTitle(tr("Translation - Not Available on This System"));
    enable_->setChecked(false);
    enable_->setEnabled(false);
    languageRow_->hide();
    return;
  }
  setTitle(tr("Translation"));
  connect(enable_, &QCheckBox::toggled, this, [this](bool on) { data_.setTranslationEnable(on); });
  connect(language_, &QComboBox::activated, this, &TranslationSection::languageChosen);
  // These four signals share one type, which lets a single loop connect them.
  for (auto signal : {&DataController::translationEnableChanged, &DataController::translationLanguageChanged,
                      &DataController::translationLanguagesHaveLoadedChanged,
                      &DataController::availableTranslationLanguagesChanged}) {
    connect(&data_, signal, this, &TranslationSection::refresh);
  }
  // Recorded before the first refresh, which would otherwise take a stored language for a change
  // and drop the translations already in the transcript.
  shownLanguage_ = data_.translationLanguage();
  refresh();
}

// An index outside rows_ is ignored; a row without a value stores no language, which means the
// default.
void TranslationSection::languageChosen(int index) {
  if (index < 0 || index >= rows_.size()) return;
  data_.setTranslationLanguage(rows_[index]);
}

void TranslationSection::clearTranslations() {
  // Entries without a translation are skipped, so they are not set needlessly.
  for (const auto& entry : data_.transcript().entries()) {
    if (entry->translatedText()) entry->setTranslatedText(std::nullopt);
  }
}

void TranslationSection::refresh() {
  if (data_.translationLanguage() != shownLanguage_) {
    shownLanguage_ = data_.translationLanguage();
    clearTranslations();
  }
  SettingsControls::setChecked(enable_, data_.translationEnable());
  languageRow_->setVisible(data_.translationEnable());
  const bool loaded = data_.translationLanguagesHaveLoaded();
  // The label and the menu take turns in the same row: one shows until the languages have loaded,
  // the other afterwards.
  loading_->setVisible(!loaded);
  language_->setVisible(loaded);

  auto languages = data_.availableTranslationLanguages();
  std::stable_sort(languages.begin(), languages.end(),
                   [this](const LanguageIdentifier& a, const LanguageIdentifier& b) { return data_.compareLanguages(a, b); });
  const auto& stored = data_.translationLanguage();
  const QSignalBlocker blocker(language_);
  language_->clear();
  rows_.clear();
  // A stored language that is not on offer gets its own row at the top, so the menu still shows
  // what is set instead of appearing to have changed it.
  if (stored && !languages.contains(*stored)) {
    language_->addItem(displayName(*stored) + tr(" (Not Available)"));
    rows_.append(stored);
  }
  // The language translations go to without a choice (English where the system names none, as under LANG=C).
  const QString current = displayName(languageOfLocale(TranslationBatchDriver::systemLanguage().identifier()));
  language_->addItem(tr("Default (%1)").arg(current));
  rows_.append(std::nullopt);
  language_->insertSeparator(language_->count());
  // The divider takes up a menu index too. Without this filler, each language after it would be
  // stored as its neighbour.
  rows_.append(std::nullopt);
  for (const auto& language : languages) {
    language_->addItem(displayName(language));
    rows_.append(language);
  }
  // The divider's filler equals "no choice" as well, so rows without text are passed over. With
  // German and French on offer and French stored, the rows are default 0, divider 1, German 2 and
  // French 3, and index 3 is chosen.
  int chosen = 0;
  for (int i = 0; i < rows_.size(); ++i) {
    if (rows_[i] == stored && language_->itemText(i).size() > 0) {
      chosen = i;
      break;
    }
  }
  language_->setCurrentIndex(chosen);
}

}  // namespace quorvel

#include "moc_TranslationSection.cpp"
