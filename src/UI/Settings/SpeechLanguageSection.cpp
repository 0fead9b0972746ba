#include "UI/Settings/SpeechLanguageSection.h"

#include "Data/DataController.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SpeechEngineRows.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorvel {

SpeechLanguageSection::SpeechLanguageSection(DataController& dataController, SystemCapabilities system,
                                             QWidget* parent)
    : QGroupBox(tr("Speech Processing"), parent), data_(dataController) {
  auto* layout = new QVBoxLayout(this);
  engineRows_ = new SpeechEngineRows(data_, system);
  layout->addWidget(engineRows_);
  auto* row = new QHBoxLayout;
  row->addWidget(SettingsControls::plainLabel(tr("Default Language")));
  language_ = new QComboBox;
  row->addWidget(language_, 1);
  layout->addLayout(row);

  connect(language_, &QComboBox::activated, this, &SpeechLanguageSection::languageChosen);
  connect(&data_, &DataController::speechLocaleChanged, this, &SpeechLanguageSection::refresh);

  auto* watcher = new QFutureWatcher<QList<LocaleIdentifier>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    if (watcher->future().isValid() && watcher->future().resultCount() > 0) available_ = watcher->future().result();
    loaded_ = true;
    refresh();
    watcher->deleteLater();
  });
  watcher->setFuture(data_.availableLocales());
  refresh();
}

void SpeechLanguageSection::languageChosen(int index) {
  const QString identifier = language_->itemData(index).toString();
  data_.setSpeechLocale(identifier.isEmpty() ? std::nullopt : std::optional<LocaleIdentifier>(LocaleIdentifier{identifier}));
}

void SpeechLanguageSection::refresh() {
  const QSignalBlocker blocker(language_);
  language_->clear();
  const auto& current = data_.speechLocale();
  if (current && !available_.contains(*current)) {
    language_->addItem(FormStyle::localeDisplayName(current->identifier) + tr(" (Not Available)"), current->identifier);
  }
  language_->addItem(QStringLiteral("System Setting"), QString());
  language_->insertSeparator(language_->count());
  for (const auto& locale : available_) {
    language_->addItem(FormStyle::localeDisplayName(locale.identifier), locale.identifier);
  }
  language_->setCurrentIndex(language_->findData(current ? current->identifier : QString()));
}

}  // namespace quorvel
