/*
 * Shows a language menu over a bound optional locale and a notice on whether that language can be
 * recognised. Two asynchronous questions feed it: the list of languages, asked once in the
 * constructor, and a support check, asked when the list arrives and again when refresh() finds a
 * changed value. A user's choice goes to the binding first and then through the same refresh().
 * Menu and notice are rebuilt from the binding and the stored answers, so they can be redrawn at
 * any time.
 */
#include "UI/Channels/SpeechConfigurationView.h"

#include "UI/Helpers/StatusColors.h"

#include "Data/DataController.h"
#include "UI/Channels/FormStyle.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLocale>
#include <QSignalBlocker>

namespace quorvel {

SpeechConfigurationView::SpeechConfigurationView(bool isGlobal, Binding<std::optional<LocaleIdentifier>> locale,
                                                 DataController& data, QWidget* parent)
    : QGroupBox(tr("Speech Processing"), parent),
      isGlobal_(isGlobal),
      locale_(std::move(locale)),
      data_(&data) {
  setObjectName(QStringLiteral("speechSection"));
  auto* layout = new QVBoxLayout(this);
  leading_ = new QVBoxLayout;
  leading_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(leading_);
  auto* row = new QHBoxLayout;
  menuLabel_ = FormStyle::plainLabel(isGlobal_ ? tr("Default Language") : tr("Language"));
  row->addWidget(menuLabel_);
  menu_ = new QComboBox;
  menu_->setObjectName(QStringLiteral("speechLanguage"));
  menu_->setAccessibleName(menuLabel_->text());
  // A combo box says its value as its name on Linux; readers take the label from the buddy.
  menuLabel_->setBuddy(menu_);
  row->addWidget(menu_, 1);
  layout->addLayout(row);
  notice_ = new QLabel;
  notice_->setObjectName(QStringLiteral("speechLanguageNotice"));
  notice_->setTextFormat(Qt::RichText);
  notice_->setWordWrap(true);
  notice_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont caption = notice_->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  notice_->setFont(caption);
  layout->addWidget(notice_);
  trailing_ = new QVBoxLayout;
  trailing_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(trailing_);

  // activated comes only from the user's choice, so selecting a row in rebuildMenu() does not
  // write to the binding.
  connect(menu_, &QComboBox::activated, this, &SpeechConfigurationView::chosen);
  connect(data_, &DataController::speechEngineChanged, this, &SpeechConfigurationView::updateNotice);

  // Remembered so that refresh() starts a check only for a changed value; the first check waits
  // for the languages.
  lastBound_ = locale_.get();
  auto* watcher = new QFutureWatcher<QList<LocaleIdentifier>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    QList<LocaleIdentifier> locales;
    // A cancelled future finishes without a result, and asking it for one is not allowed, so the
    // list then stays empty.
    if (watcher->future().resultCount() > 0) locales = watcher->future().result();
    watcher->deleteLater();
    languagesArrived(std::move(locales));
  });
  // Set after the connection, so that a future that has already finished is still reported.
  watcher->setFuture(data_->availableLocales());
  rebuildMenu();
  updateNotice();
}

void SpeechConfigurationView::addLeadingRow(QWidget* row) { leading_->addWidget(row); }
void SpeechConfigurationView::addTrailingRow(QWidget* row) { trailing_->addWidget(row); }

void SpeechConfigurationView::languagesArrived(QList<LocaleIdentifier> locales) {
  available_ = std::move(locales);
  loaded_ = true;
  rebuildMenu();
  updateLanguageSupport(locale_.get());
}

void SpeechConfigurationView::chosen(int index) {
  // Read before the set below, since a rebuild of the menu may give the index another meaning.
  const QString identifier = menu_->itemData(index).toString();
  locale_.set(identifier.isEmpty() ? std::nullopt : std::optional<LocaleIdentifier>(LocaleIdentifier{identifier}));
  refresh();
}

void SpeechConfigurationView::refresh() {
  const auto bound = locale_.get();
  rebuildMenu();
  if (bound != lastBound_) {
    lastBound_ = bound;
    updateLanguageSupport(bound);
  }
  updateNotice();
}

void SpeechConfigurationView::rebuildMenu() {
  const auto current = locale_.get();
  const QSignalBlocker blocker(menu_);
  menu_->clear();
  const bool offered = current && std::any_of(available_.begin(), available_.end(), [&](const LocaleIdentifier& l) {
                         return l.identifier == current->identifier;
                       });
  if (current && !offered) {
    // A locale that the installed models recognise (another region of their language) is
    // not marked, once the check has said so.
    const bool recognised = checkedLocale_ == current && languageSupported_;
    menu_->addItem(FormStyle::localeDisplayName(current->identifier) + (recognised ? QString() : tr(" (Not Available)")),
                   current->identifier);
  }
  menu_->addItem(isGlobal_ ? QStringLiteral("System Setting") : QStringLiteral("Application Setting"), QString());
  menu_->insertSeparator(menu_->count());
  for (const auto& locale : available_) {
    menu_->addItem(FormStyle::localeDisplayName(locale.identifier), locale.identifier);
  }
  // The empty string selects the setting row, so having no locale is a real choice. With en-US and
  // de-DE offered, a bound de-DE gives setting, separator, en-US, de-DE and index 3; a bound fr-FR
  // gets a row of its own at index 0.
  menu_->setCurrentIndex(menu_->findData(current ? current->identifier : QString()));
}

void SpeechConfigurationView::updateLanguageSupport(const std::optional<LocaleIdentifier>& locale) {
  if (!data_) return;
  // No language of its own: the application's, else the system's.
  const std::optional<LocaleIdentifier> target = locale ? locale : data_->speechLocale();
  // Numbers the checks so that late answers can be told apart: if check 2 starts while 1 is
  // pending, answer 1 finds the counter at 2 and is dropped, leaving checking_ true until answer
  // 2.
  const std::uint64_t generation = ++checkGeneration_;
  checking_ = true;
  auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, target] {
    std::optional<QString> problem;
    if (watcher->future().resultCount() > 0) problem = watcher->future().result();
    watcher->deleteLater();
    // A later check (another language) has taken over.
    if (generation != checkGeneration_) return;
    checking_ = false;
    languageSupported_ = !problem.has_value();
    languageProblem_ = problem.value_or(QString());
    checkedLocale_ = target;
    // The mark on a locale that is not offered depends on the answer just stored, so the menu is
    // built again, not only the notice.
    rebuildMenu();
    updateNotice();
  });
  // The same locale rule the recognisers use: a region without its own model is recognised
  // by its language's installed model.
  watcher->setFuture(data_->speechLanguageProblem(target));
}

void SpeechConfigurationView::updateNotice() {
  // The helper engine always says whether its language can be recognised; the in-process
  // engine, which uses the same models, only when it cannot.
  const bool helperEngine = data_ && !data_->speechEngine().isApple26();
  // With the in-process engine the notice stays hidden during a check and until one has returned a
  // problem text.
  const bool shown = data_ && (helperEngine || (!checking_ && !languageSupported_ && !languageProblem_.isEmpty()));
  notice_->setVisible(shown);
  if (!shown) return;
  if (languageSupported_) {
    notice_->setText(tr("Recognised on this computer with the installed speech model.").toHtmlEscaped());
    // While a new check runs, the last good answer stays up in the secondary tone.
    StatusColors::apply(notice_, checking_ ? Tone::secondary : Tone::success);
  } else {
    const QString problem = languageProblem_.isEmpty()
                                ? tr("The speech model for this language is not installed yet.")
                                : languageProblem_;
    // The label shows rich text, so each inserted part is escaped. The three-argument arg()
    // replaces in one pass, so a %2 inside the problem text is left as it is.
    notice_->setText(QStringLiteral("<b>%1</b><br>%2 %3")
                         .arg(tr("Important").toHtmlEscaped(), problem.toHtmlEscaped(),
                              tr("Speech in this language will not be recognised until its model package is "
                                 "installed.")
                                  .toHtmlEscaped()));
    StatusColors::apply(notice_, Tone::error);
  }
}

}  // namespace quorvel

#include "moc_SpeechConfigurationView.cpp"
