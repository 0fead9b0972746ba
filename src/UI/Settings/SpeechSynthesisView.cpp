/*
 * Shows the speech synthesiser's options as a checkbox, two menus and a slider, and writes each
 * edit straight back. An edit copies the current options, changes one field and hands the whole
 * set to the synthesiser; its optionsChanged signal then runs refresh, which reloads the widgets
 * and rebuilds both menus. The voice menu depends on the language option, so it is filled from the
 * voices of the effective language. Widgets changed by refresh must stay silent where their
 * handlers would write the value back.
 */
#include "UI/Settings/SpeechSynthesisView.h"

#include "CommonHelpers/LocaleDisplayName.h"
#include "Transcript/SpeechSynthesizer.h"
#include "UI/Settings/SettingsControls.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Takes the part before the first hyphen: "en-GB-x-rp" gives "en", and a tag without a hyphen is
// returned whole.
QString languageCode(const QString& voiceLanguage) { return voiceLanguage.section(QLatin1Char('-'), 0, 0); }

// Plain text order after canonical normalisation, not the user's collation.
bool plainLess(const QString& a, const QString& b) {
  // Normalising first makes a letter with a combining accent compare equal to its precomposed
  // form, so names that look the same sort together.
  return a.normalized(QString::NormalizationForm_C) < b.normalized(QString::NormalizationForm_C);
}

// "English (United States)": the dialect named in its own language.
QString dialectTitle(const QString& voiceLanguage) {
  // Variants ("en-GB-x-rp") would leave an unnamed part behind: "English (United Kingdom, )".
  const QString dialect = LocaleDisplayName::dialectIdentifier(voiceLanguage);
  return LocaleDisplayName::ofLocale(dialect, dialect);
}

// Adds a bold title that can be neither selected nor enabled. It carries no item data, so it has
// no identifier to be chosen by. If the menu's model is not a QStandardItemModel, the title stays
// an ordinary entry.
void addHeading(QComboBox* menu, const QString& title) {
  menu->addItem(title);
  auto* model = qobject_cast<QStandardItemModel*>(menu->model());
  if (auto* item = model ? model->item(menu->count() - 1) : nullptr) {
    item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
  }
}

}  // namespace

SpeechSynthesisView::SpeechSynthesisView(SpeechSynthesizer& synthesizer, std::vector<SpeechVoice> voices,
                                         QWidget* parent)
    : QGroupBox(tr("Speech Synthesis"), parent), synthesizer_(synthesizer), voices_(std::move(voices)) {
  setObjectName(QStringLiteral("speechSynthesisSection"));
  auto* layout = new QVBoxLayout(this);
  enable_ = new QCheckBox(tr("Enable"));
  layout->addWidget(enable_);
  // The language, voice and rate rows share one container, so refresh can hide them together when
  // speech is off.
  options_ = new QWidget;
  auto* form = new QFormLayout(options_);
  form->setContentsMargins(0, 0, 0, 0);
  language_ = new QComboBox;
  language_->setAccessibleName(tr("Language"));
  form->addRow(SettingsControls::plainLabel(tr("Language")), language_);
  voice_ = new QComboBox;
  voice_->setAccessibleName(tr("Voice"));
  form->addRow(SettingsControls::plainLabel(tr("Voice")), voice_);
  auto* rateRow = new QHBoxLayout;
  auto* slow = SettingsControls::plainLabel(QStringLiteral("\U0001F422"));
  slow->setAccessibleName(tr("Slower"));
  rateRow->addWidget(slow);
  rate_ = new QSlider(Qt::Horizontal);
  rate_->setAccessibleName(tr("Rate"));
  rate_->setRange(0, kRateSteps);
  rateRow->addWidget(rate_, 1);
  auto* fast = SettingsControls::plainLabel(QStringLiteral("\U0001F407"));
  fast->setAccessibleName(tr("Faster"));
  rateRow->addWidget(fast);
  form->addRow(SettingsControls::plainLabel(tr("Rate")), rateRow);
  layout->addWidget(options_);

  // Works on a copy of the options as they are now, so the fields that the caller does not change
  // keep their current values. The handlers capture this lambda by value, since it goes out of
  // scope when the constructor ends.
  auto write = [this](auto change) {
    auto options = synthesizer_.options();
    change(options);
    synthesizer_.setOptions(options);
  };
  connect(enable_, &QCheckBox::toggled, this, [write](bool on) { write([on](SpeechSynthesisOptions& o) { o.enable = on; }); });
  // The activated signal comes from the user's choice and not from setCurrentIndex, so rebuilding
  // the menu does not write an option.
  connect(language_, &QComboBox::activated, this, [this, write](int index) {
    const QString identifier = language_->itemData(index).toString();
    write([&identifier](SpeechSynthesisOptions& o) {
      // The system entry carries an empty identifier, which is stored as no choice at all rather
      // than as an empty string.
      o.language = identifier.isEmpty() ? std::nullopt : std::optional<QString>(identifier);
    });
  });
  connect(voice_, &QComboBox::activated, this, [this, write](int index) {
    const QString identifier = voice_->itemData(index).toString();
    write([&identifier](SpeechSynthesisOptions& o) {
      o.voiceIdentifier = identifier.isEmpty() ? std::nullopt : std::optional<QString>(identifier);
    });
  });
  // Unlike activated on the menus, valueChanged also fires when code moves the slider, so refresh
  // has to block it. A slider value of 250 is stored as 250 / 1000 = 0.25.
  connect(rate_, &QSlider::valueChanged, this, [write](int value) {
    // The ends store exactly 0 and 1.
    const float rate = static_cast<float>(value) / static_cast<float>(kRateSteps);
    write([rate](SpeechSynthesisOptions& o) { o.rate = rate; });
  });
  connect(&synthesizer_, &SpeechSynthesizer::optionsChanged, this, &SpeechSynthesisView::refresh);
  refresh();
}

// Removes duplicates twice. The raw code is checked first, so "en-US" and "en-GB" cost one name
// lookup between them; the minimal identifier is checked next, because different codes may reduce
// to the same one. The result is sorted by name, not in voice order.
QList<SpeechSynthesisView::Language> SpeechSynthesisView::availableLanguages(const std::vector<SpeechVoice>& voices) {
  QList<Language> languages;
  QStringList seen;
  for (const auto& voice : voices) {
    const QString code = languageCode(voice.language);
    if (seen.contains(code)) continue;
    seen.append(code);
    const QString minimal = LocaleDisplayName::minimalLanguageIdentifier(code);
    if (std::any_of(languages.begin(), languages.end(), [&](const Language& l) { return l.identifier == minimal; })) {
      continue;
    }
    languages.append({minimal, LocaleDisplayName::ofLanguage(minimal)});
  }
  std::stable_sort(languages.begin(), languages.end(),
                   [](const Language& a, const Language& b) { return plainLess(a.name, b.name); });
  return languages;
}

// With no choice made, the display locale reduced to its minimal identifier decides which voices
// are listed.
QString SpeechSynthesisView::effectiveLanguage(const std::optional<QString>& chosen) {
  if (chosen) return *chosen;
  return LocaleDisplayName::minimalLanguageIdentifier(LocaleDisplayName::currentDisplayLocale());
}

// Groups voices by dialect title, not by tag, so tags that resolve to the same title share a
// section. Given voices tagged "en-US", "de-DE", "en-GB" and "en-US" and the language "en", the
// German voice is skipped and two sections result, the American one with two voices. A language
// that no voice speaks gives an empty list.
QList<SpeechSynthesisView::DialectSection> SpeechSynthesisView::voiceSections(const std::vector<SpeechVoice>& voices,
                                                                             const QString& language) {
  QList<DialectSection> sections;
  for (const auto& voice : voices) {
    if (languageCode(voice.language) != language) continue;
    const QString title = dialectTitle(voice.language);
    auto it = std::find_if(sections.begin(), sections.end(), [&](const DialectSection& s) { return s.title == title; });
    if (it == sections.end()) {
      sections.append({title, {}});
      // The append may move the list's storage, so the iterator is taken again before it is used.
      it = sections.end() - 1;
    }
    it->voices.push_back(voice);
  }
  // Sorting waits until the sections are complete. Both sorts are stable, so equal names keep the
  // order in which the voices were supplied.
  for (auto& section : sections) {
    std::stable_sort(section.voices.begin(), section.voices.end(),
                     [](const SpeechVoice& a, const SpeechVoice& b) { return plainLess(a.name, b.name); });
  }
  std::stable_sort(sections.begin(), sections.end(),
                   [](const DialectSection& a, const DialectSection& b) { return plainLess(a.title, b.title); });
  return sections;
}

void SpeechSynthesisView::refresh() {
  const auto& options = synthesizer_.options();
  SettingsControls::setChecked(enable_, options.enable);
  options_->setVisible(options.enable);
  {
    // Without the blocker, moving the slider here would write the rounded rate back to the
    // synthesiser, replacing a finer value and starting another round of changes.
    const QSignalBlocker blocker(rate_);
    // Clamping keeps an out-of-range rate within the slider: 1.7 shows as 1000. Rounding rather
    // than truncating brings a stored step back to the same position despite float error, so 0.333
    // shows as 333.
    rate_->setValue(static_cast<int>(std::lround(std::clamp(options.rate, 0.0F, 1.0F) * kRateSteps)));
  }
  rebuildMenus();
}

void SpeechSynthesisView::rebuildMenus() {
  const auto& options = synthesizer_.options();
  {
    // Clearing and refilling moves the current index several times; listeners should not see those
    // passing states.
    const QSignalBlocker blocker(language_);
    language_->clear();
    language_->addItem(tr("Use System Language"), QString());
    language_->insertSeparator(1);
    for (const auto& language : availableLanguages(voices_)) language_->addItem(language.name, language.identifier);
    // No choice becomes an empty identifier and finds the system entry at index 0. A stored
    // language that no voice speaks gives -1, which leaves the menu without a selection and the
    // option unchanged.
    language_->setCurrentIndex(language_->findData(options.language.value_or(QString())));
  }
  const QSignalBlocker blocker(voice_);
  voice_->clear();
  voice_->addItem(tr("Use System Voice"), QString());
  // The sections follow the effective language, so leaving the language to the system still
  // narrows the voices to one language.
  for (const auto& section : voiceSections(voices_, effectiveLanguage(options.language))) {
    addHeading(voice_, section.title);
    for (const auto& voice : section.voices) voice_->addItem(voice.name, voice.identifier);
  }
  // A voice chosen under another language matches no entry and stays chosen.
  voice_->setCurrentIndex(voice_->findData(options.voiceIdentifier.value_or(QString())));
}

}  // namespace quorvel

#include "moc_SpeechSynthesisView.cpp"
